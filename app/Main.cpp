#include "app/BrenolaApplication.h"

START_JUCE_APPLICATION (BrenolaApplication)

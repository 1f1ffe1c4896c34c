#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE wants a message manager for hosting and value trees; the tests run on its thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

#include "model/Folders.h"

namespace zuno::brenola
{
juce::File userFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("Hylex")
        .getChildFile ("ZUNO BRENOLA");
}

juce::File takesFolder() { return userFolder().getChildFile ("Takes"); }

juce::File rigsFolder() { return userFolder().getChildFile ("Rigs"); }
} // namespace zuno::brenola

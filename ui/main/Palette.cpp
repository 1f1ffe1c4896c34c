/*
 * Two fixed skin palettes, chosen on each call by currentSkin. A change of skin therefore shows up
 * at the next palette() read, with no notice sent to anyone.
 */
#include "ui/main/Palette.h"

namespace zuno::brenola
{
int currentSkin = 1;

const Palette& palette()
{
    // Built once, on the first call, and kept for the program's life, so a returned reference
    // stays valid after a change of skin.
    static const Palette zuno { { juce::Colour (0xff1a1917), juce::Colour (0xff1f1e1b), juce::Colour (0xff35342f),
                                  juce::Colour (0xff131211), juce::Colour (0xff242320), juce::Colour (0xff504f49),
                                  juce::Colour (0xff2e2d29), juce::Colour (0xff77756b), juce::Colour (0xffe4e2da),
                                  juce::Colour (0xff9fb8bf), juce::Colour (0xffd2b77a), juce::Colour (0xffc9a35a) },
                                false };
    static const Palette brenola { { juce::Colour (0xff0b100f), juce::Colour (0xff111816), juce::Colour (0xff27332f),
                                     juce::Colour (0xff060a09), juce::Colour (0xff17201d), juce::Colour (0xff3f4f49),
                                     juce::Colour (0xff202b28), juce::Colour (0xff76877f), juce::Colour (0xffdfe5e0),
                                     juce::Colour (0xff4fb39a), juce::Colour (0xffd9b86a), juce::Colour (0xffc46f4c) },
                                   true };
    // Only 0 chooses ZUNO; 1, -1 or any other value gives BRENOLA.
    return currentSkin == 0 ? zuno : brenola;
}
} // namespace zuno::brenola

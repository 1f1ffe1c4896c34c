// What building the main component's page costs: its background and 25 lines of water drawn on
// the physical pixels of the 1180 x 720 design at 100 and 175 %, as the first paint after each
// change of size or skin draws them (every later paint copies the picture). The message thread
// stands still for that long, so a drag that resizes the window pays it at every step. Prints
// milliseconds a picture (median and slowest tenth).
//
//   brenola_page_bench [ROUNDS]     ROUNDS pictures a scale (20)
#include "ui/look/Palette.h"
#include "ui/main/MainComponent.h"
#include "ui/main/WindowScale.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zuno::brenola;

namespace
{
double secondsSince (juce::int64 start)
{
    return (double) (juce::Time::getHighResolutionTicks() - start)
           / (double) juce::Time::getHighResolutionTicksPerSecond();
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const auto rounds = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 20;
    const auto& p = palette();

    for (const auto scale : { 1.0f, 1.75f })
    {
        std::vector<double> times;
        for (int i = 0; i < rounds + 2; ++i) // the first two warm the caches up
        {
            const auto start = juce::Time::getHighResolutionTicks();
            const auto picture = MainComponent::Content::pagePicture (
                (float) designWidth, (float) designHeight, scale, p.colours[Palette::page], p.colours[Palette::water]);
            const auto took = secondsSince (start) * 1000.0;
            if (i >= 2 && picture.isValid())
                times.push_back (took);
        }
        std::sort (times.begin(), times.end());
        std::printf ("the page at %3d %% (%d x %d): %.2f ms a picture (slowest tenth %.2f)\n",
                     juce::roundToInt (scale * 100.0f), juce::roundToInt ((float) designWidth * scale),
                     juce::roundToInt ((float) designHeight * scale), times[times.size() / 2],
                     times[times.size() * 9 / 10]);
    }
    return 0;
}

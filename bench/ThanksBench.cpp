// What painting the thank-you page costs: the page on the 1180 x 720 design surface drawn with the
// software renderer into a cleared image at 50, 100 and 175 %, as the window draws it, over its
// animation: the fade-in of the first three seconds at the timer's 33 ms and then the drifting
// light at 66 ms. Prints milliseconds per frame (median and slowest tenth); the goal is 16 ms at
// 175 %.
//
//   brenola_thanks_bench                  the timings
//   brenola_thanks_bench --save DIR       also keeps pictures of a few moments in both skins
//   brenola_thanks_bench --compare DIR    and tells how far they differ from those kept in DIR
#include "ui/look/LookAndFeel.h"
#include "ui/look/Palette.h"
#include "ui/main/ThanksPage.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zuno;
using namespace zuno::brenola;

namespace
{
double secondsSince (juce::int64 start)
{
    return (double) (juce::Time::getHighResolutionTicks() - start)
           / (double) juce::Time::getHighResolutionTicksPerSecond();
}

struct Timing
{
    double median = 0.0, slow = 0.0;
};

Timing summary (std::vector<double> times)
{
    std::sort (times.begin(), times.end());
    return { times[times.size() / 2], times[times.size() * 9 / 10] };
}

juce::Image pageImage (float scale)
{
    return juce::Image (juce::Image::ARGB, juce::roundToInt (1180.0f * scale), juce::roundToInt (720.0f * scale), true,
                        juce::SoftwareImageType());
}

// One frame as the window paints it: the area cleared, then the page under the window's scale.
double paintFrame (thanks::Page& page, juce::Image& image, float scale)
{
    image.clear (image.getBounds());
    const auto start = juce::Time::getHighResolutionTicks();
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        page.paintEntireComponent (g, true);
    }
    return secondsSince (start) * 1000.0;
}

// The moments a picture is kept of: early in the fade-in, most of the way through, the light
// on the left, and at rest with a name lit under the pointer.
struct Moment
{
    const char* name;
    float elapsed;
    bool hover;
};
constexpr Moment moments[] {
    { "early", 0.6f, false }, { "fading", 1.7f, false }, { "left", 60.0f, false }, { "rest", 7.0f, true }
};

juce::String pictureName (const Moment& m, int skin, float scale)
{
    return juce::String ("thanks-") + m.name + "-skin" + juce::String (skin) + "-" + juce::String (scale) + ".png";
}

// The largest difference of one channel of one pixel, and how many pixels differ at all.
std::pair<int, int> difference (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return { 255, a.getWidth() * a.getHeight() };
    int most = 0, pixels = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                       std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            most = std::max (most, d);
            pixels += d > 0 ? 1 : 0;
        }
    return { most, pixels };
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    juce::File save, compare;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]);
        (option == "--save" ? save : compare) = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
    }

    LookAndFeel look;
    look.makeDefault();
    currentSkin = 1;
    look.applySkin();

    // The page's timer as it runs: 33 ms ticks for three seconds, then 66 ms; nine seconds in all.
    std::vector<float> ticks;
    for (auto t = 0.0f; t<9.0f; t += t> 3.0f ? 0.066f : 0.033f)
        ticks.push_back (t);

    for (const auto scale : { 0.5f, 1.0f, 1.75f })
    {
        thanks::Page page ("ZUNO BRENOLA");
        page.setSize (1180, 720);
        auto image = pageImage (scale);
        for (int warm = 0; warm < 3; ++warm) // fills the glyph cache and the page's own layers
            for (const auto t : { 0.5f, 2.0f, 5.0f })
            {
                page.elapsed = t;
                paintFrame (page, image, scale);
            }

        std::vector<double> fading, resting;
        for (int round = 0; round < 3; ++round)
            for (const auto t : ticks)
            {
                page.elapsed = t;
                (t <= 3.0f ? fading : resting).push_back (paintFrame (page, image, scale));
            }
        const auto f = summary (fading), r = summary (resting);
        auto all = fading;
        all.insert (all.end(), resting.begin(), resting.end());
        const auto a = summary (all);
        std::printf ("thank-you page at %3d %%: %.2f ms a frame (slowest tenth %.2f); fading in %.2f (%.2f), "
                     "at rest %.2f (%.2f); goal 16 ms at 175 %%\n",
                     juce::roundToInt (scale * 100.0f), a.median, a.slow, f.median, f.slow, r.median, r.slow);
    }

    if (save == juce::File() && compare == juce::File())
        return 0;
    if (save != juce::File())
        save.createDirectory();
    int worst = 0;
    for (const auto skin : { 1, 0 })
    {
        currentSkin = skin;
        look.applySkin();
        for (const auto scale : { 0.5f, 1.0f, 1.75f })
        {
            thanks::Page page ("ZUNO BRENOLA");
            page.setSize (1180, 720);
            for (const auto& m : moments)
            {
                page.elapsed = m.elapsed;
                page.hovered = -1;
                if (m.hover)
                    for (size_t i = 0; i < page.items.size() && page.hovered < 0; ++i)
                        if (page.items[i].kind == 4 && page.items[i].text.startsWithIgnoreCase ("M"))
                            page.hovered = (int) i;
                auto image = pageImage (scale);
                paintFrame (page, image, scale);
                const auto name = pictureName (m, skin, scale);
                if (save != juce::File())
                {
                    const auto file = save.getChildFile (name);
                    file.deleteFile();
                    if (auto out = file.createOutputStream())
                        juce::PNGImageFormat().writeImageToStream (image, *out);
                }
                if (compare != juce::File())
                {
                    const auto before = juce::ImageFileFormat::loadFrom (compare.getChildFile (name));
                    const auto [most, pixels] = difference (before, image);
                    worst = std::max (worst, most);
                    std::printf ("%s: %d pixels differ, by at most %d\n", name.toRawUTF8(), pixels, most);
                }
            }
        }
    }
    if (compare != juce::File())
        std::printf ("largest difference from the pictures kept: %d\n", worst);
    currentSkin = 1;
    return 0;
}

// What painting the ditch costs: the 32-field rig (eight chains of an instrument and three
// effects, 64 gates) drawn at 175 % into an image with the software renderer, as the window
// draws it when all of it is painted again. Prints milliseconds per frame with the transport
// stopped (plain) and playing (the water flowing), in both skins, and how much of it the cards
// take; the goal is 6 ms. Then what one tick of the playing ditch paints again (the water's
// reaches; the meters stand still, as nothing sounds here): how many regions, their share of the
// view, and the time of painting only them. (The main component's page behind the ditch is not
// part of it.)
#include "engine/Engine.h"
#include "fakes/FakeMaker.h"
#include "fakes/FakePortHub.h"
#include "ui/DitchRigs.h"
#include "ui/look/LookAndFeel.h"
#include "ui/look/Palette.h"
#include "ui/views/DitchView.h"

#include "ui/views/DitchCard.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zuno::brenola;

namespace
{
test::FakeSpec product (const char* name, const char* kind, int ins)
{
    test::FakeSpec s;
    s.name = name;
    s.kind = kind;
    s.ins = ins;
    s.sound = test::FakeSpec::Sound::constant;
    return s;
}

double secondsSince (juce::int64 start)
{
    return (double) (juce::Time::getHighResolutionTicks() - start)
           / (double) juce::Time::getHighResolutionTicksPerSecond();
}

// The median and the slowest tenth of a run of frames, in milliseconds.
struct Timing
{
    double median = 0.0, slow = 0.0;
};

Timing paintFrames (ui::DitchView& view, Engine& engine, bool flowing, float scale, int frames)
{
    const auto w = juce::roundToInt ((float) view.getWidth() * scale);
    const auto h = juce::roundToInt ((float) view.getHeight() * scale);
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    engine.clock.playing = flowing;

    std::vector<double> times;
    for (int i = 0; i < frames + 20; ++i)
    {
        if (flowing)
            view.flowPhase += 1.0f / 30.0f;
        image.clear (image.getBounds()); // the ditch draws no background of its own
        const auto start = juce::Time::getHighResolutionTicks();
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            view.paintEntireComponent (g, true);
        }
        if (i >= 20) // the first frames fill the glyph caches
            times.push_back (secondsSince (start) * 1000.0);
    }
    engine.clock.playing = false;
    std::sort (times.begin(), times.end());
    return { times[times.size() / 2], times[times.size() * 9 / 10] };
}

// What the ticks of the playing ditch paint again, and the time of painting only that.
struct Tick
{
    int regions = 0;
    double share = 0.0; // of the view's area
    Timing time;
};

Tick paintTicks (ui::DitchView& view, Engine& engine, float scale, int frames)
{
    const auto w = juce::roundToInt ((float) view.getWidth() * scale);
    const auto h = juce::roundToInt ((float) view.getHeight() * scale);
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    engine.clock.playing = true;
    juce::RectangleList<int> asked;
    view.onPaintAgain = [&asked] (juce::Rectangle<int> area) { asked.add (area); };

    Tick tick;
    std::vector<double> times;
    for (int i = 0; i < frames + 20; ++i)
    {
        asked.clear();
        view.timerCallback();
        tick.regions = asked.getNumRectangles();
        double area = 0.0;
        for (const auto& r : asked)
            area += (double) r.getWidth() * (double) r.getHeight();
        tick.share = area / ((double) view.getWidth() * (double) view.getHeight());

        const auto start = juce::Time::getHighResolutionTicks();
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (asked);
            view.paintEntireComponent (g, true);
        }
        if (i >= 20)
            times.push_back (secondsSince (start) * 1000.0);
    }
    view.onPaintAgain = nullptr;
    engine.clock.playing = false;
    view.timerCallback();
    std::sort (times.begin(), times.end());
    tick.time = { times[times.size() / 2], times[times.size() * 9 / 10] };
    return tick;
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    test::FakeMaker maker;
    maker.add (product ("ZUNO RUMA", "INSTRUMENT", 0));
    maker.add (product ("ZUNO VELDAN", "INSTRUMENT", 0));
    maker.add (product ("ZUNO SIVO", "EFFECT", 2));
    test::FakePortHub hub;

    Engine engine (maker, hub);
    auto rig = makeRig ("32 FIELDS");
    test::addThirtyTwoFields (rig, maker);
    engine.loadRig (rig, "BENCH");
    engine.setPlayConfigDetails (2, 2, 48000.0, 512);
    engine.prepareToPlay (48000.0, 512);
    engine.handleUpdateNowIfNeeded();

    LookAndFeel look;
    look.makeDefault();
    constexpr float scale = 1.75f;
    constexpr int frames = 200;
    for (const auto skin : { 1, 0 })
    {
        currentSkin = skin;
        look.applySkin();
        ui::DitchView view (engine, {}, {});
        view.setSize (1144, 608); // the view's place in the 1180 x 720 design
        view.timerCallback();
        const auto plain = paintFrames (view, engine, false, scale, frames);
        const auto flowing = paintFrames (view, engine, true, scale, frames);
        for (auto& card : view.cards)
            card->setVisible (false);
        const auto withoutCards = paintFrames (view, engine, true, scale, frames);
        for (auto& card : view.cards)
            card->setVisible (true);
        const auto tick = paintTicks (view, engine, scale, frames);
        std::printf ("ditch of 32 fields and 64 gates at %d %%, skin %d: plain %.2f ms a frame (slowest tenth %.2f), "
                     "flowing %.2f ms (slowest tenth %.2f), of which the cards %.2f ms; goal 6 ms\n"
                     "  one playing tick paints %d regions, %.1f %% of the view, in %.2f ms (slowest tenth %.2f)\n",
                     juce::roundToInt (scale * 100.0f), skin, plain.median, plain.slow, flowing.median, flowing.slow,
                     flowing.median - withoutCards.median, tick.regions, tick.share * 100.0, tick.time.median,
                     tick.time.slow);
    }
    return 0;
}

// What painting the ditch costs: the 32-field rig (eight chains of an instrument and three
// effects, 64 gates) drawn at 175 % into an image with the software renderer, as the window
// draws it 30 times a second. Prints milliseconds per frame with the transport stopped (plain)
// and playing (the water flowing), in both skins, and how much of it the cards take. The goal is
// 8 ms, a quarter of the ditch's 33 ms tick. (The main component's page behind the ditch is not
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
        std::printf ("ditch of 32 fields and 64 gates at %d %%, skin %d: plain %.2f ms a frame (slowest tenth %.2f), "
                     "flowing %.2f ms (slowest tenth %.2f), of which the cards %.2f ms; goal 8 ms\n",
                     juce::roundToInt (scale * 100.0f), skin, plain.median, plain.slow, flowing.median, flowing.slow,
                     flowing.median - withoutCards.median);
    }
    return 0;
}

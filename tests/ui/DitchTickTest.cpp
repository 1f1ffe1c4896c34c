#include "app/VirtualDisplay.h"
#include "nodes/FieldNode.h"
#include "ui/DitchFixture.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// RUMA into SIVO into the main out, the ditch shown and caught up; every area it asks to paint
// again is kept.
class DitchTick : public DitchFixture
{
protected:
    DitchTick()
    {
        ruma = addField ("ZUNO RUMA", instrumentKind);
        sivo = addField ("ZUNO SIVO", effectKind);
        link = addGate (audioKind, "field:" + ruma, "field:" + sivo);
        addGate (audioKind, "field:" + sivo, mainOut);
        showDitch();
        tick();
        ditch->onPaintAgain = [this] (juce::Rectangle<int> area) { painted.push_back (area); };
    }

    // What a number of ticks asked to paint again.
    std::vector<juce::Rectangle<int>> ticks (int n)
    {
        painted.clear();
        for (int i = 0; i < n; ++i)
            ditch->timerCallback();
        return painted;
    }

    static int areaOf (const std::vector<juce::Rectangle<int>>& list)
    {
        int sum = 0;
        for (const auto& r : list)
            sum += r.getWidth() * r.getHeight();
        return sum;
    }

    std::vector<juce::Rectangle<int>> painted;
    juce::String ruma, sivo, link;
};
} // namespace

TEST_F (DitchTick, AHiddenDitchDoesNotTickAndCatchesUpWithWhatChangedMeanwhile)
{
    // Not on the desktop: no timer, and a change of the rig is only noted.
    EXPECT_FALSE (ditch->isTimerRunning());
    painted.clear();
    engine->setFieldOn (ruma, false);
    gate (link).setProperty (keys::amount, 0.3, nullptr);
    EXPECT_TRUE (painted.empty());
    EXPECT_TRUE (card (ruma).on);

    // The tick it makes when it comes on show catches up.
    settle();
    ditch->timerCallback();
    EXPECT_FALSE (card (ruma).on);
    EXPECT_EQ (card (ruma).problem, "OFF  (EVERY SETTING STAYS)");
    EXPECT_FALSE (painted.empty());
}

TEST_F (DitchTick, AStillDitchPaintsNothingAndAPlayingOneOnlyWhatMoves)
{
    const auto view = ditch->getLocalBounds();
    EXPECT_TRUE (ticks (10).empty());

    // Playing: the tiles the flowing water runs through, a small part of the view.
    engine->clock.playing = true;
    const auto flowing = ticks (1);
    ASSERT_FALSE (flowing.empty());
    for (const auto& r : flowing)
        EXPECT_LE (r.getHeight(), 64) << r.toString();
    EXPECT_LT (areaOf (flowing), view.getWidth() * view.getHeight() / 10);
    EXPECT_EQ (ticks (3).size(), 3 * flowing.size()); // every tick the same

    // Stopped: once more to take the dots away, then nothing.
    engine->clock.playing = false;
    EXPECT_EQ (ticks (1).size(), flowing.size());
    EXPECT_TRUE (ticks (10).empty());

    // A gate under the pointer: that gate, not the view.
    painted.clear();
    const auto at = along (link);
    ditch->mouseMove (mouseAt (*ditch, at, {}, at));
    ASSERT_EQ (ditch->hoverGate, link);
    ASSERT_FALSE (painted.empty());
    for (const auto& r : painted)
        EXPECT_LT (r.getWidth() * r.getHeight(), view.getWidth() * view.getHeight() / 4) << r.toString();

    // Sound: each sounding card's meter strip, not the card.
    render (4);
    const auto meters = ticks (1);
    for (const auto& uid : { ruma, sivo })
    {
        const auto b = card (uid).getBounds();
        auto strips = 0;
        for (const auto& r : meters)
        {
            EXPECT_NE (r, b);
            if (b.contains (r) && r.getHeight() <= 6)
                ++strips;
        }
        EXPECT_EQ (strips, 1) << uid;
    }
}

TEST_F (DitchTick, ProblemsFollowThePortsAndTheGraphNotTheTicks)
{
    // A box on the desk whose MIDI output goes.
    const auto box = addField ("DESK BOX", hardwareKind);
    field (box).setProperty (keys::hwPort, "Synth", nullptr);
    tick();
    ASSERT_FALSE (card (box).problem.contains ("UNPLUGGED")) << card (box).problem;
    hub.outputList = {};
    ticks (5);
    EXPECT_FALSE (card (box).problem.contains ("UNPLUGGED")); // the lists are not read yet
    engine->portLists.read();                                 // as the engine's timer does
    ticks (1);
    EXPECT_EQ (card (box).problem, "MIDI OUT Synth IS UNPLUGGED");

    // What the last build of the graph found is read when it is announced, not at every tick.
    engine->fieldProblems[ruma] = "A PROBLEM OF THE LAST BUILD";
    engine->gateProblems[link] = "A NOTE OF THE LAST BUILD";
    EXPECT_TRUE (ticks (5).empty());
    EXPECT_NE (card (ruma).problem, "A PROBLEM OF THE LAST BUILD");
    EXPECT_NE (ditch->gateNote (link), "A NOTE OF THE LAST BUILD");
    engine->graphBuilt.announce();
    const auto after = ticks (1);
    EXPECT_EQ (card (ruma).problem, "A PROBLEM OF THE LAST BUILD");
    EXPECT_EQ (ditch->gateNote (link), "A NOTE OF THE LAST BUILD");
    // The card and the gate are painted again, not the view.
    EXPECT_FALSE (after.empty());
    for (const auto& r : after)
        EXPECT_NE (r, ditch->getLocalBounds());
}

namespace
{
// The same, with a display of its own started before the ditch is made.
struct OwnDisplayFirst
{
    const bool screen = onOwnDisplay();
};

class DitchOnShow : protected OwnDisplayFirst, public DitchTick
{};
} // namespace

TEST_F (DitchOnShow, AHiddenDitchShownAgainShowsNoPeakGatheredWhileItWasHidden)
{
    if (! screen)
        GTEST_SKIP() << "no display for the window";
    juce::Component window;
    window.setSize (ditch->getWidth(), ditch->getHeight());
    window.addToDesktop (0);
    window.setVisible (true);
    window.addAndMakeVisible (*ditch);
    ASSERT_TRUE (ditch->isTimerRunning());

    // Playing while on show: the meter shows RUMA's constant 0.25.
    auto* node = engine->fieldNode (ruma);
    ASSERT_NE (node, nullptr);
    render (4);
    ditch->timerCallback();
    EXPECT_FLOAT_EQ (card (ruma).meter, 0.25f);

    // Hidden while it plays on, then the sound stops; a while later the ditch comes back.
    ditch->setVisible (false);
    ASSERT_FALSE (ditch->isTimerRunning());
    render (40);
    ASSERT_FLOAT_EQ (node->peekPeak (FieldNode::MeterReader::ditch), 0.25f);
    ditch->setVisible (true);
    ASSERT_TRUE (ditch->isTimerRunning());
    EXPECT_EQ (card (ruma).meter, 0.0f);
    EXPECT_EQ (card (sivo).meter, 0.0f);
    // The mixer's own peak is the mixer's to take.
    EXPECT_FLOAT_EQ (node->peekPeak (FieldNode::MeterReader::mixer), 0.25f);

    // What sounds once it is back shows at the next tick.
    render (1);
    ditch->timerCallback();
    EXPECT_FLOAT_EQ (card (ruma).meter, 0.25f);

    window.removeChildComponent (ditch.get());
    window.removeFromDesktop();
}

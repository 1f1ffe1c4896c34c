#include "nodes/Master.h"
#include "ui/MixerFixture.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
using MixerView = MixerFixture;

TEST_F (MixerView, AStripForEveryFieldButMidiProductsWithTheReturnsLast)
{
    // Nothing, or only MIDI products: no strips.
    {
        auto mixer = makeMixer();
        EXPECT_TRUE (mixer->strips.empty());
        addField ("ZUNO FEVA", midiProductKind);
        mixer->timerCallback();
        EXPECT_TRUE (mixer->strips.empty());
    }

    const auto a = addField ("ZUNO RUMA", instrumentKind);
    const auto b = addReturn ("ZUNO SIVO");
    const auto c = addField ("ZUNO QUINTARO", effectKind);
    const auto box = addField ("MY SYNTH", hardwareKind);
    auto mixer = makeMixer();

    EXPECT_EQ (uidsOf (*mixer), juce::StringArray (a, c, box, b));
    const int xs[] { 0, 108, 216, 340 }; // 16 px more before the first return
    for (size_t i = 0; i < mixer->strips.size(); ++i)
    {
        const auto& strip = *mixer->strips[i];
        EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (xs[i], 0, 104, 516)) << strip.name;
        EXPECT_EQ (sendsOf (strip), strip.uid == b ? juce::StringArray() : juce::StringArray (b)) << strip.name;
    }
    EXPECT_EQ (mixer->strips[1]->name, "QUINTARO");
    EXPECT_EQ (mixer->viewport.getBounds(), juce::Rectangle<int> (0, 66, 994, 526));
    EXPECT_EQ (mixer->master->getBounds(), juce::Rectangle<int> (1004, 66, 124, 526));
    EXPECT_EQ (mixer->macros->getBounds(), juce::Rectangle<int> (124, 4, 1004, 58));
    EXPECT_EQ (mixer->addReturn.getBounds(), juce::Rectangle<int> (0, 21, 110, 24));

    // More strips than the page holds: the content grows, the strips keep their height.
    for (int i = 0; i < 8; ++i)
        addField ("ZUNO RUMA", instrumentKind);
    mixer->timerCallback();
    ASSERT_EQ (mixer->strips.size(), 12u);
    EXPECT_EQ (mixer->content.getWidth(), 12 * 108 - 4 + 16);
    EXPECT_EQ (mixer->strips.back()->getHeight(), 516);
}

TEST_F (MixerView, AStripSendsToTheFirstFourReturnsItCanFeedWithoutACircle)
{
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    juce::StringArray returns;
    for (int i = 0; i < 5; ++i)
        returns.add (addReturn ("ZUNO SIVO"));

    auto mixer = makeMixer();
    EXPECT_EQ (sendsOf (*stripOf (*mixer, a)), juce::StringArray (returns.begin(), 4));
    // A return sends to the other returns, never to itself.
    EXPECT_EQ (sendsOf (*stripOf (*mixer, returns[0])), juce::StringArray (returns.begin() + 1, 4));

    // The first return runs into A: a send from A to it would close a circle.
    addGate (audioKind, "field:" + returns[0], "field:" + a);
    mixer->timerCallback();
    EXPECT_EQ (sendsOf (*stripOf (*mixer, a)), juce::StringArray (returns.begin() + 1, 4));
}

TEST_F (MixerView, StripsAreBuiltAgainOnlyWhenWhatTheyShowChanges)
{
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    const auto r = addReturn ("ZUNO SIVO");
    auto mixer = makeMixer();
    auto* stripA = stripOf (*mixer, a);
    auto* stripR = stripOf (*mixer, r);
    stripA->meter = stripR->meter = 0.5f; // marks: a strip built again starts at 0

    // Children come and go that change no strip: a scene, a macro, a gate to the main out.
    engine->scenes.store (1);
    engine->macros.apply (2, 0.5f);
    engine->digGate (GateKind::audio, "field:" + a, mainOut);
    engine->setSend (a, r, 0.4f);
    mixer->timerCallback();
    EXPECT_EQ (stripOf (*mixer, a), stripA);
    EXPECT_EQ (stripOf (*mixer, r), stripR);
    EXPECT_EQ (stripA->meter, 0.5f); // kept (no product runs: the meter stands)
    EXPECT_EQ (stripR->meter, 0.5f);
    EXPECT_EQ (stripA->sends[0].knob->getValue(), 0.4); // but their values are read again

    // A new return: A gets a knob for it, R one too; both are built again.
    const auto q = addReturn ("ZUNO QUINTARO");
    mixer->timerCallback();
    EXPECT_NE (stripOf (*mixer, a), nullptr);
    EXPECT_EQ (sendsOf (*stripOf (*mixer, a)), juce::StringArray (r, q));
    EXPECT_EQ (sendsOf (*stripOf (*mixer, r)), juce::StringArray (q));

    // rebuild() builds every strip again.
    mixer->strips[0]->meter = 0.5f; // a mark on the old strip (a new one may take its place in memory)
    mixer->rebuild();
    EXPECT_EQ (mixer->strips[0]->meter, 0.0f);
}

TEST_F (MixerView, TurningASendUpFromZeroIsOneStepThatDigsTheGateAndKeepsTheKnob)
{
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    const auto r = addReturn ("ZUNO SIVO");
    auto mixer = makeMixer();
    auto* strip = stripOf (*mixer, a);
    auto* knob = strip->sends[0].knob.get();
    const auto steps = stepCount();

    // The first move digs the gate; the mixer's ticks in the middle of the drag leave the knob.
    drag (*knob, { 10.0f, 25.0f, 50.0f }, [&] {
        mixer->timerCallback();
        ASSERT_EQ (stripOf (*mixer, a), strip);
        ASSERT_EQ (strip->sends[0].knob.get(), knob);
    });
    const auto gate = findGateBetween (engine->rig, GateKind::audio, "field:" + a, "field:" + r);
    ASSERT_TRUE (gate.isValid());
    EXPECT_NEAR ((double) gate[keys::amount], 0.2, 1e-6);
    EXPECT_EQ (stepCount(), steps + 1);
    EXPECT_EQ (lastStep(), "SEND RUMA > SIVO");

    engine->undo.undo();
    EXPECT_FALSE (findGateBetween (engine->rig, GateKind::audio, "field:" + a, "field:" + r).isValid());
    mixer->timerCallback();
    EXPECT_EQ (knob->getValue(), 0.0);

    // Back to 0 keeps the gate, at 0; a closed gate shows 0 and turning it opens it.
    engine->undo.redo();
    mixer->timerCallback();
    doubleClick (*knob);
    EXPECT_EQ (lastStep(), "SEND RUMA > SIVO");
    EXPECT_EQ (stepCount(), steps + 2);
    EXPECT_EQ ((double) findGateBetween (engine->rig, GateKind::audio, "field:" + a, "field:" + r)[keys::amount], 0.0);
    const auto again = findGateBetween (engine->rig, GateKind::audio, "field:" + a, "field:" + r);
    engine->setSend (a, r, 0.7f);
    engine->setGateOpen (again[keys::uid].toString(), false);
    mixer->timerCallback();
    EXPECT_EQ (knob->getValue(), 0.0);
    drag (*knob, { 5.0f });
    EXPECT_TRUE ((bool) again[keys::on]);
    EXPECT_NEAR ((double) again[keys::amount], 0.02, 1e-6);
}

TEST_F (MixerView, AChordOnASendLeavesNoStepOpen)
{
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    addReturn ("ZUNO SIVO");
    auto mixer = makeMixer();
    auto* strip = stripOf (*mixer, a);

    // The right button joins the left drag and the release comes with its state.
    drag (*strip->sends[0].knob, { 20.0f }, {}, rightButton);
    EXPECT_EQ (lastStep(), "SEND RUMA > SIVO");

    drag (strip->level, { 30.0f }, {}, rightButton);
    EXPECT_EQ (lastStep(), "RUMA LEVEL"); // a step of its own, not more of the send

    // A right press learns and moves nothing.
    const auto value = strip->pan.getValue();
    int learns = 0;
    strip->pan.onLearn = [&] { ++learns; };
    const auto at = strip->pan.getLocalBounds().toFloat().getCentre();
    strip->pan.mouseDown (mouseAt (strip->pan, at, rightButton, at));
    strip->pan.mouseDrag (mouseAt (strip->pan, at.translated (0.0f, -40.0f), rightButton, at));
    strip->pan.mouseUp (mouseAt (strip->pan, at.translated (0.0f, -40.0f), rightButton, at));
    EXPECT_EQ (learns, 1);
    EXPECT_EQ (strip->pan.getValue(), value);
    EXPECT_EQ (lastStep(), "RUMA LEVEL");
}

TEST_F (MixerView, AStripHeldByTheMouseWaitsForTheReleaseToBeBuiltAgain)
{
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    auto mixer = makeMixer();
    auto* strip = stripOf (*mixer, a);
    juce::String r;
    const auto steps = stepCount();

    drag (strip->level, { 20.0f, 40.0f, 60.0f }, [&] {
        if (r.isEmpty())
            r = addReturn ("ZUNO SIVO"); // A needs a send knob now
        mixer->timerCallback();
        ASSERT_EQ (stripOf (*mixer, a), strip);
        EXPECT_TRUE (strip->sends.empty());
        EXPECT_EQ (mixer->strips.size(), 2u); // the new return has its strip already
    });
    EXPECT_EQ (stepCount(), steps + 1);
    EXPECT_EQ (lastStep(), "RUMA LEVEL");

    mixer->timerCallback();
    EXPECT_EQ (sendsOf (*stripOf (*mixer, a)), juce::StringArray (r));

    // A field removed under the mouse keeps its strip until the release.
    auto* held = stripOf (*mixer, a);
    const auto at = held->level.getLocalBounds().toFloat().getCentre();
    held->level.mouseDown (mouseAt (held->level, at, leftButton, at));
    engine->rig.getChildWithName (keys::FIELDS).removeChild (field (a), nullptr);
    mixer->timerCallback();
    EXPECT_EQ (stripOf (*mixer, a), held);
    held->level.mouseUp (mouseAt (held->level, at, leftButton, at));
    mixer->timerCallback();
    EXPECT_EQ (stripOf (*mixer, a), nullptr);
}

TEST_F (MixerView, ABurstOfChangesIsShownOnceAtTheNextTick)
{
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    auto mixer = makeMixer();
    auto* strip = stripOf (*mixer, a);

    // Nothing is read while the burst runs; the tick after it shows where it ended.
    for (int i = 1; i <= 50; ++i)
    {
        field (a).setProperty (keys::level, i / 100.0, nullptr);
        engine->rig.setProperty (keys::masterLevel, i / 100.0, nullptr);
        EXPECT_EQ (strip->level.getValue(), 1.0);
        EXPECT_EQ (mixer->master->level.getValue(), 1.0);
    }
    mixer->timerCallback();
    EXPECT_EQ (strip->level.getValue(), 0.5);
    EXPECT_EQ (mixer->master->level.getValue(), 0.5);
    EXPECT_FALSE (mixer->stale);
}

TEST_F (MixerView, PlusReturnAddsAnEffectAsAReturnInOneStep)
{
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    const auto b = addField ("ZUNO VELDAN", instrumentKind);
    auto mixer = makeMixer();
    const auto steps = stepCount();

    mixer->addAsReturn (entry ("ZUNO QUINTARO"));
    EXPECT_EQ (stepCount(), steps + 1);
    EXPECT_EQ (lastStep(), "ADD QUINTARO (A RETURN)");
    EXPECT_EQ (said.joinIntoString ("\n"), "RETURN  |  QUINTARO  |  TURN ITS KNOB UP ON ANY STRIP");

    const auto returns = returnFields (engine->rig);
    ASSERT_EQ (returns.size(), 1);
    mixer->timerCallback();
    EXPECT_EQ (uidsOf (*mixer), juce::StringArray (a, b, returns[0]));
    EXPECT_EQ (sendsOf (*stripOf (*mixer, a)), returns);
    EXPECT_EQ (sendsOf (*stripOf (*mixer, b)), returns);

    engine->undo.undo();
    EXPECT_FALSE (field (returns[0]).isValid());
    mixer->timerCallback();
    EXPECT_EQ (uidsOf (*mixer), juce::StringArray (a, b));
}

TEST_F (MixerView, PlusReturnWithNoEffectInstalledSaysSo)
{
    // Every effect of the catalog turned into an instrument: the menu would be empty.
    for (const auto& product : maker.products())
        if (product.kind == effectKind)
            maker.spec (product.name)->kind = instrumentKind;
    auto mixer = makeMixer();

    mixer->showReturnMenu();
    EXPECT_EQ (said, juce::StringArray ("+ RETURN  |  NO ZUNO EFFECTS FOUND ON THIS COMPUTER"));
    EXPECT_TRUE (mixer->returnEntries.empty());
}

TEST_F (MixerView, MakingAFieldAReturnMovesItsStripToTheEnd)
{
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    const auto b = addField ("ZUNO SIVO", effectKind);
    const auto c = addField ("ZUNO QUINTARO", effectKind);
    auto mixer = makeMixer();
    const auto steps = stepCount();

    ui::MixerView::ChannelStrip::setReturn (*mixer, b, true);
    EXPECT_EQ (lastStep(), "SIVO IS A RETURN");
    ui::MixerView::ChannelStrip::setReturn (*mixer, b, true); // it is one already: nothing
    EXPECT_EQ (stepCount(), steps + 1);
    mixer->timerCallback();
    EXPECT_EQ (uidsOf (*mixer), juce::StringArray (a, c, b));
    EXPECT_EQ (stripOf (*mixer, b)->getX(), 232);
    EXPECT_TRUE (stripOf (*mixer, b)->isReturn);

    ui::MixerView::ChannelStrip::setReturn (*mixer, b, false);
    EXPECT_EQ (lastStep(), "SIVO IS NOT A RETURN");
    mixer->timerCallback();
    EXPECT_EQ (uidsOf (*mixer), juce::StringArray (a, b, c));
}

TEST_F (MixerView, MetersFallWhileHiddenAndTheMastersTakeTheirPeaksAlways)
{
    const auto a = addField ("ZUNO RUMA", instrumentKind); // a constant 0.25 on both sides
    addGate (audioKind, "field:" + a, mainOut);
    prepare();
    render (4);
    auto mixer = makeMixer();
    auto* strip = stripOf (*mixer, a);
    auto* node = engine->fieldNode (a);
    ASSERT_NE (node, nullptr);

    auto* master = dynamic_cast<Master*> (engine->graph.getNodeForId (engine->masterNode)->getProcessor());
    ASSERT_NE (master, nullptr);
    const auto left = master->peakL.load(), right = master->peakR.load();
    EXPECT_GT (left, 0.1f);

    // The shown peak falls by 0.85 a tick; the mixer takes its own peak and leaves the ditch's.
    strip->meter = 1.0f;
    const auto peak = node->peekPeak (FieldNode::MeterReader::ditch);
    EXPECT_GT (peak, 0.1f);
    mixer->timerCallback();
    EXPECT_FLOAT_EQ (strip->meter, 0.85f);
    mixer->timerCallback();
    EXPECT_FLOAT_EQ (strip->meter, 0.85f * 0.85f);
    EXPECT_EQ (node->peekPeak (FieldNode::MeterReader::ditch), peak);
    EXPECT_EQ (node->peekPeak (FieldNode::MeterReader::mixer), 0.0f);

    // The master's are taken on every tick, shown or not.
    EXPECT_FLOAT_EQ (mixer->master->meterL, left * 0.85f);
    EXPECT_FLOAT_EQ (mixer->master->meterR, right * 0.85f);
    EXPECT_EQ (master->peakL.load(), 0.0f);
}
} // namespace

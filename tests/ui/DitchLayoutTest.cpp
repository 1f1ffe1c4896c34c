#include "ui/DitchFixture.h"
#include "ui/DitchRigs.h"

#include "model/RigFile.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
using DitchLayout = DitchFixture;

juce::StringArray stoneIds (const ui::DitchView& view)
{
    juce::StringArray ids;
    for (const auto& s : view.stones)
        ids.add (s.id);
    return ids;
}

// The column a card stands in, from where its centre is: columns share the width between the
// stones equally.
int columnOf (const ui::DitchView::Card& card, int columns, int viewWidth)
{
    const auto width = (float) (viewWidth - 36 - 340) / (float) columns;
    return juce::roundToInt (((float) card.getBounds().getCentreX() - 188.0f) / width - 0.5f);
}
} // namespace

TEST_F (DitchLayout, AnEmptyRigShowsTheRiverAndTheMainOutAndNoCard)
{
    auto& view = showDitch (1144, 608);
    EXPECT_TRUE (view.cards.empty());
    EXPECT_EQ (view.cardWidth, 176.0f); // min (max (1144 - 376, 0) - 34, 176)

    struct Expected
    {
        const char *id, *label;
        juce::Rectangle<float> area;
        bool river, midi, outlet;
    };
    // The middle of the working area is 22 + (608 - 44) / 2 = 304.
    const Expected expected[] { { "in:1", "INPUTS 1-2", { 18, 263, 136, 34 }, true, false, false },
                                { "midiin:all", "EVERY MIDI IN", { 18, 311, 136, 34 }, true, true, false },
                                { "out:1", "MAIN OUT", { 990, 287, 136, 34 }, false, false, true } };
    ASSERT_EQ (view.stones.size(), std::size (expected));
    for (size_t i = 0; i < view.stones.size(); ++i)
    {
        const auto& s = view.stones[i];
        EXPECT_EQ (s.id, expected[i].id);
        EXPECT_EQ (s.label, expected[i].label);
        EXPECT_EQ (s.area, expected[i].area) << s.id;
        EXPECT_EQ (s.river, expected[i].river) << s.id;
        EXPECT_EQ (s.midi, expected[i].midi) << s.id;
        EXPECT_EQ (s.outlet, expected[i].outlet) << s.id;
    }
}

TEST_F (DitchLayout, StonesStandForTheEndpointsInUseAndTheOutputPortsThatAreOn)
{
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto toPair3 = addGate (audioKind, "field:" + ruma, "out:3");
    addGate (audioKind, "in:2", "field:" + ruma); // beyond the interface's two inputs: no stone
    auto& view = showDitch();
    EXPECT_EQ (stoneIds (view), juce::StringArray ({ "in:1", "midiin:all", "out:1", "out:3" }));
    EXPECT_EQ (view.stones.back().label, "OUTPUTS 5-6");

    // An output port that is on stands unused; an input port only once a gate uses it.
    engine->setPortOn ("out", "Synth", true);
    addGate (midiKind, "midiin:Keys", "field:" + ruma);
    engine->fillInGate (toPair3);
    tick();
    EXPECT_EQ (stoneIds (view), juce::StringArray ({ "in:1", "midiin:all", "midiin:Keys", "out:1", "midiout:Synth" }));
    EXPECT_EQ (view.stones[2].label, "MIDI IN Keys");
    EXPECT_EQ (view.stones[4].label, "MIDI OUT Synth");
}

TEST_F (DitchLayout, CardsStandInColumnsByTheirDepthAlongTheGates)
{
    struct Case
    {
        const char* name;
        std::vector<std::tuple<int, int, bool>> gates; // from, to, a loop
        std::vector<int> columns;                      // of A, B, C
        int count;
    };
    const Case cases[] {
        { "a chain", { { 0, 1, false }, { 1, 2, false } }, { 0, 1, 2 }, 3 },
        { "a chain and a short cut", { { 0, 1, false }, { 1, 2, false }, { 0, 2, false } }, { 0, 1, 2 }, 3 },
        { "the short cut first", { { 0, 2, false }, { 0, 1, false }, { 1, 2, false } }, { 0, 1, 2 }, 3 },
        // A loop runs back uphill: it does not push the fields of its circle further.
        { "a loop back", { { 0, 1, false }, { 1, 0, true } }, { 0, 1, 0 }, 2 },
        { "a loop at the end", { { 0, 1, false }, { 1, 2, false }, { 2, 0, true } }, { 0, 1, 2 }, 3 },
        // A circle whose gates carry no loop flag (a rig from elsewhere): its last gate runs back
        // uphill all the same.
        { "a circle of two", { { 0, 1, false }, { 1, 0, false } }, { 0, 1, 0 }, 2 },
        { "a circle of three", { { 0, 1, false }, { 1, 2, false }, { 2, 0, false } }, { 0, 1, 2 }, 3 },
        { "a circle, then a gate into it", { { 1, 2, false }, { 2, 1, false }, { 0, 1, false } }, { 0, 1, 2 }, 3 },
        { "nothing between them", {}, { 0, 0, 0 }, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine->loadRig (makeRig ("LAYOUT"), "LAYOUT");
        const juce::StringArray uids { addField ("ZUNO SIVO", effectKind), addField ("ZUNO SIVO", effectKind),
                                       addField ("ZUNO SIVO", effectKind) };
        for (const auto& [from, to, loop] : c.gates)
        {
            const auto uid = addGate (audioKind, "field:" + uids[from], "field:" + uids[to]);
            if (loop)
                gate (uid).setProperty (keys::loop, true, nullptr);
        }
        auto& view = showDitch (1144, 608);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (columnOf (card (uids[i]), c.count, 1144), c.columns[(size_t) i]) << "card " << i;
        EXPECT_EQ (view.cardWidth, juce::jmin ((1108.0f - 340.0f) / (float) c.count - 34.0f, 176.0f));
    }
}

TEST_F (DitchLayout, ACrowdedColumnShrinksItsCardsDownToAReadableHeightAndThenScrolls)
{
    struct Case
    {
        int cards, viewHeight, cardHeight, pitch, ditchHeight;
    };
    const Case cases[] {
        { 5, 608, 96, 117, 608 }, // the gap (564 - 480) / 4 = 21
        { 6, 618, 89, 97, 618 },  // (574 - 5 x 8) / 6
        { 7, 608, 82, 90, 666 },  // (564 - 48) / 7 = 73.7 would crowd the card: 7 x 82 + 6 x 8 + 44
        { 8, 700, 82, 90, 756 },  // (656 - 56) / 8 = 75
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cards);
        engine->loadRig (makeRig ("CROWD"), "CROWD");
        juce::StringArray uids;
        for (int i = 0; i < c.cards; ++i)
            uids.add (addField ("ZUNO RUMA", instrumentKind));
        auto& view = showDitch (1144, c.viewHeight);
        EXPECT_EQ (view.ditchSize().y, c.ditchHeight);
        for (int i = 0; i < c.cards; ++i)
        {
            const auto b = card (uids[i]).getBounds();
            EXPECT_EQ (b.getHeight(), c.cardHeight) << i;
            EXPECT_EQ (b.getWidth(), 176) << i;
            if (i > 0)
            {
                EXPECT_EQ (b.getY() - card (uids[i - 1]).getBounds().getY(), c.pitch) << i;
            }
        }
        // The column stands in the middle of the ditch; the view scrolls down to its last card.
        const auto top = card (uids[0]).getY();
        EXPECT_EQ (top, juce::roundToInt (22.0f + (float) (c.ditchHeight - 44) / 2.0f
                                          - (float) (c.cards * c.cardHeight + (c.cards - 1) * (c.pitch - c.cardHeight))
                                                / 2.0f));
        view.setScroll ({ 0, 10000 });
        EXPECT_EQ (view.getScroll(), juce::Point<int> (0, c.ditchHeight - c.viewHeight));
        EXPECT_EQ (card (uids[0]).getY(), top - view.getScroll().y);
        EXPECT_TRUE (view.getLocalBounds().contains (card (uids[c.cards - 1]).getBounds()));
        view.setScroll ({});
    }
}

TEST_F (DitchLayout, ManyFieldsAndLongChainsKeepEveryCardReadableAndApart)
{
    // Cards, their reach (6 px each side) and their spouts' (10 px) never meet, and every card
    // is at least 90 x 82.
    auto expectApart = [this] (const ui::DitchView& view, const juce::StringArray& uids) {
        const auto whole = juce::Rectangle<int> (0, 0, view.ditchSize().x, view.ditchSize().y) - view.getScroll();
        for (int i = 0; i < uids.size(); ++i)
        {
            const auto b = card (uids[i]).getBounds();
            EXPECT_GE (b.getWidth(), 90) << i;
            EXPECT_GE (b.getHeight(), 82) << i;
            EXPECT_TRUE (whole.contains (b)) << i;
            const auto reach = b.withTrimmedLeft (-6).withTrimmedRight (-10);
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE (reach.intersects (card (uids[j]).getBounds().withTrimmedLeft (-6).withTrimmedRight (-10)))
                    << i << " and " << j;
        }
    };

    // The 32-field rig: four columns of eight, each too tall for the view at a readable height,
    // so the ditch scrolls down.
    auto rig = makeRig ("32");
    const auto uids = addThirtyTwoFields (rig, maker);
    engine->loadRig (rig, "32");
    auto& view = showDitch (1144, 608);
    ASSERT_EQ (view.cards.size(), 32u);
    EXPECT_EQ (view.cardWidth, 158.0f); // (1108 - 340) / 4 - 34
    EXPECT_EQ (view.ditchSize(), juce::Point<int> (1144, 8 * 82 + 7 * 8 + 44));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (columnOf (card (uids[i]), 4, 1144), i % 4) << i;
    expectApart (view, uids);

    // Thirteen fields in a chain with a loop from the last back to the first: thirteen columns
    // (the loop adds none) of the readable minimum, 90 wide and 124 apart, in a ditch wider than
    // the view, which scrolls sideways to the last card and the main out.
    engine->loadRig (makeRig ("CHAIN"), "CHAIN");
    juce::StringArray chain;
    for (int i = 0; i < 13; ++i)
        chain.add (addField ("ZUNO SIVO", effectKind));
    for (int i = 0; i < 12; ++i)
        addGate (audioKind, "field:" + chain[i], "field:" + chain[i + 1]);
    gate (addGate (audioKind, "field:" + chain[12], "field:" + chain[0])).setProperty (keys::loop, true, nullptr);
    tick();
    EXPECT_EQ (view.cardWidth, ui::DitchView::minCardWidth);
    EXPECT_EQ (view.ditchSize(), juce::Point<int> (13 * 124 + 376, 608));
    for (int i = 0; i < 13; ++i)
    {
        EXPECT_EQ (card (chain[i]).getWidth(), 90) << i;
        if (i > 0)
        {
            EXPECT_EQ (card (chain[i]).getX() - card (chain[i - 1]).getX(), 124) << i;
        }
    }
    expectApart (view, chain);
    EXPECT_FALSE (view.getLocalBounds().contains (card (chain[12]).getBounds()));

    view.setScroll ({ 10000, 0 });
    EXPECT_EQ (view.getScroll(), juce::Point<int> (13 * 124 + 376 - 1144, 0));
    EXPECT_TRUE (view.getLocalBounds().contains (card (chain[12]).getBounds()));
    EXPECT_TRUE (view.getLocalBounds().toFloat().contains (stone ("out:1")));
    EXPECT_FALSE (view.getLocalBounds().contains (card (chain[0]).getBounds()));
    juce::Point<float> at;
    ASSERT_TRUE (view.socketPos ("field:" + chain[12], true, "audio", at));
    EXPECT_EQ (at, card (chain[12]).getBounds().toFloat().getTopRight().translated (0.0f, 38.0f));

    // The wheel scrolls too: down when there is nowhere to go down, sideways.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    view.mouseWheelMove (mouseAt (view, { 500.0f, 300.0f }, {}), wheel);
    EXPECT_EQ (view.getScroll(), juce::Point<int> (13 * 124 + 376 - 1144 - 224, 0));
}

TEST_F (DitchLayout, ACircleReadFromARigFileKeepsItsColumns)
{
    auto rig = makeRig ("CIRCLE");
    const auto uids = addTenFieldsWithACircle (rig, maker);
    const auto file = juce::File::createTempFile (".brenola");
    ASSERT_TRUE (RigFile::write (rig, file));
    juce::String error;
    ASSERT_TRUE (engine->readRigFile (file, error)) << error;
    file.deleteFile();
    for (const auto& gate : engine->rig.getChildWithName (keys::GATES))
        ASSERT_FALSE (props::gateLoop.readFlag (gate)); // nothing says the circle is one

    auto& view = showDitch (1144, 608);
    ASSERT_EQ (view.cards.size(), 10u);
    EXPECT_EQ (view.cardWidth, 176.0f); // three columns of (1108 - 340) / 3 = 256
    EXPECT_EQ (view.ditchSize(), juce::Point<int> (1144, 608));
    const int columns[] { 0, 1, 2, 0, 1, 2, 0, 1, 0, 1 };
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (columnOf (card (uids[i]), 3, 1144), columns[i]) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE (card (uids[i]).getBounds().intersects (card (uids[j]).getBounds())) << i << " and " << j;
    }

    // Read again and again, the circle stays where it stood.
    tick();
    tick();
    EXPECT_EQ (columnOf (card (uids[9]), 3, 1144), 1);
}

TEST_F (DitchLayout, SocketsAreTakenWhereTheyAreDrawn)
{
    juce::StringArray uids;
    for (int i = 0; i < 8; ++i)
        uids.add (addField (i == 0 ? "ZUNO FEVA" : "ZUNO SIVO", i == 0 ? midiProductKind : effectKind));
    auto& view = showDitch (1144, 580); // eight cards of the smallest readable height
    const auto b = card (uids[0]).getBounds().toFloat();
    ASSERT_EQ (b.getHeight(), 82.0f);

    struct Case
    {
        juce::String id;
        bool outgoing;
        const char* kind;
        juce::Point<float> at;
    };
    const Case cases[] {
        { "field:" + uids[0], false, "audio", { b.getX(), b.getY() + 38.0f } },
        { "field:" + uids[0], true, "audio", { b.getRight(), b.getY() + 38.0f } },
        { "field:" + uids[0] + ":side", false, "audio", { b.getX(), b.getY() + 56.0f } },
        { "field:" + uids[0], false, "midi", { b.getX(), b.getY() + 74.0f } },
        { "field:" + uids[0], true, "midi", { b.getRight(), b.getY() + 74.0f } },
        { "in:1", true, "audio", { 154.0f, view.stones[0].area.getCentreY() } },
        { "out:1", false, "audio", { 990.0f, view.stones[2].area.getCentreY() } },
    };
    for (const auto& c : cases)
    {
        juce::Point<float> at;
        ASSERT_TRUE (view.socketPos (c.id, c.outgoing, c.kind, at)) << c.id;
        EXPECT_EQ (at, c.at) << c.id << (c.outgoing ? " out" : " in") << " " << c.kind;
    }
    juce::Point<float> nowhere;
    EXPECT_FALSE (view.socketPos ("field:gone", true, "audio", nowhere));
    EXPECT_FALSE (view.socketPos ("out:4", false, "audio", nowhere));
    EXPECT_FALSE (view.socketPos ("midiout:Synth", false, "midi", nowhere)); // off and unused

    // FEVA's MIDI spout: a press there digs from the point where its gold dot is drawn.
    juce::String src, kind;
    juce::Point<float> spout;
    ASSERT_TRUE (view.spoutAt ({ b.getRight(), b.getY() + 74.0f }, src, kind, spout));
    EXPECT_EQ (kind, "midi");
    EXPECT_EQ (spout, juce::Point<float> (b.getRight(), b.getY() + 74.0f));
    const auto drawn = card (uids[0]).createComponentSnapshot (card (uids[0]).getLocalBounds());
    EXPECT_EQ (drawn.getPixelAt ((int) b.getWidth() - 2, 74).getRed(), palette().colours[Palette::gold].getRed());
}

TEST_F (DitchLayout, ACardKnowsItsSocketsFromItsProductOrElseFromItsKind)
{
    struct Case
    {
        const char *product, *kind;
        bool loaded, audioIn, audioOut, takesMidi, givesMidi;
    };
    const Case cases[] {
        { "ZUNO RUMA", "INSTRUMENT", true, false, true, true, false },
        { "ZUNO SIVO", "EFFECT", true, true, true, false, false },
        { "ZUNO FEVA", "MIDI", true, false, false, true, true },
        { "ZUNO NADA", "EFFECT", false, true, true, false, false }, // not on this computer: the kind's guess
        { "ZUNO NADA", "INSTRUMENT", false, false, true, true, false },
        { "ZUNO NADA", "MIDI", false, false, false, true, true },
        { "DESK BOX", "HARDWARE", true, false, true, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.product) + " " + c.kind);
        engine->loadRig (makeRig ("CARDS"), "CARDS");
        const auto uid = addField (c.product, c.kind);
        showDitch();
        const auto& k = card (uid);
        EXPECT_EQ (k.loaded, c.loaded);
        EXPECT_EQ (k.audioIn, c.audioIn);
        EXPECT_EQ (k.audioOut, c.audioOut);
        EXPECT_EQ (k.takesMidi, c.takesMidi);
        EXPECT_EQ (k.givesMidi, c.givesMidi);
        EXPECT_FALSE (k.sideChain);
        EXPECT_EQ (k.level.isVisible(), c.audioOut);
        EXPECT_EQ (k.problem.isNotEmpty(), ! c.loaded || c.audioOut)
            << k.problem; // no gate open: its water goes nowhere
    }
}

TEST_F (DitchLayout, ACardThatLosesItsProductFallsBackToItsKindAtTheNextTick)
{
    const auto uid = addField ("ZUNO SIVO", effectKind);
    auto& view = showDitch();
    auto* before = &card (uid);
    ASSERT_TRUE (before->loaded);

    field (uid).setProperty (keys::product, "ZUNO NADA", nullptr); // the engine drops the node
    tick();
    EXPECT_EQ (&card (uid), before); // the same card, refreshed
    EXPECT_FALSE (card (uid).loaded);
    EXPECT_TRUE (card (uid).problem.isNotEmpty());
    EXPECT_EQ (view.cards.size(), 1u);
}

TEST_F (DitchLayout, CardsLiveAsLongAsTheirFieldsAndNeverGoFromUnderAHeldButton)
{
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    const auto b = addField ("ZUNO SIVO", effectKind);
    auto& view = showDitch();
    auto* cardA = &card (a);

    const auto c = addField ("ZUNO VELDAN", instrumentKind);
    tick();
    EXPECT_EQ (&card (a), cardA);
    ASSERT_EQ (view.cards.size(), 3u);
    EXPECT_EQ (view.cards[2]->uid, c);

    // The user holds B's level bar while B goes (an undo, a scene, a controller).
    auto& bar = card (b).level;
    const juce::Point<float> at { 10.0f, 5.0f };
    bar.mouseDown (mouseAt (bar, at, leftButton, at));
    auto fields = engine->rig.getChildWithName (keys::FIELDS);
    fields.removeChild (findField (engine->rig, b), nullptr);
    tick();
    EXPECT_EQ (view.cardFor (b), nullptr);
    ASSERT_EQ (view.leaving.size(), 1u);
    EXPECT_EQ (&view.leaving[0]->level, &bar); // still there under the pointer
    bar.mouseDrag (mouseAt (bar, at.translated (30.0f, 0.0f), leftButton, at));
    bar.mouseUp (mouseAt (bar, at.translated (30.0f, 0.0f), {}, at));
    tick();
    EXPECT_TRUE (view.leaving.empty());
    EXPECT_EQ (view.cards.size(), 2u);
}

TEST_F (DitchLayout, TheLevelBarMakesOneStepADragAndOneADoubleClick)
{
    const auto uid = addField ("ZUNO RUMA", instrumentKind);
    field (uid).setProperty (keys::level, 0.5, nullptr);
    showDitch();
    auto& bar = card (uid).level;
    ASSERT_EQ (bar.getValue(), 0.5);

    // A press does not jump the level; a drag moves it from where it was.
    const juce::Point<float> at { 5.0f, 5.0f };
    bar.mouseDown (mouseAt (bar, at, leftButton, at));
    EXPECT_EQ (props::fieldLevel.read (field (uid)), 0.5);
    for (const auto dx : { 10.0f, 20.0f, 40.0f })
        bar.mouseDrag (mouseAt (bar, at.translated (dx, 0.0f), leftButton, at));
    bar.mouseUp (mouseAt (bar, at.translated (40.0f, 0.0f), {}, at));
    EXPECT_GT (props::fieldLevel.read (field (uid)), 0.5);
    EXPECT_EQ (steps(), juce::StringArray ({ "RUMA LEVEL" }));

    // A double-click as the framework delivers it: two presses and releases, then the double-click.
    for (int clicks : { 1, 2 })
    {
        bar.mouseDown (mouseAt (bar, at, leftButton, at, clicks));
        bar.mouseUp (mouseAt (bar, at, {}, at, clicks));
    }
    bar.mouseDoubleClick (mouseAt (bar, at, {}, at, 2));
    EXPECT_EQ (props::fieldLevel.read (field (uid)), 1.0);
    EXPECT_EQ (steps(), juce::StringArray ({ "RUMA LEVEL", "RUMA LEVEL" }));
    EXPECT_EQ (bar.getValue(), 1.0);
}

TEST_F (DitchLayout, TheLampAsksTheEngineAndShowsWhatTheRigSays)
{
    const auto uid = addField ("ZUNO RUMA", instrumentKind);
    field (uid).removeProperty (keys::on, nullptr); // absent: on
    showDitch();
    auto& lamp = card (uid).light;
    EXPECT_TRUE (lamp.getToggleState());

    // (The ditch here is not on show: it reads the rig again at its next tick.)
    lamp.onClick();
    EXPECT_FALSE (fieldOn (field (uid)));
    tick();
    EXPECT_FALSE (lamp.getToggleState());
    EXPECT_EQ (steps(), juce::StringArray ({ "RUMA OFF" }));
    engine->undo.undo();
    tick();
    EXPECT_TRUE (card (uid).light.getToggleState());
}

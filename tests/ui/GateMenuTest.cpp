/*
 * Tests the right-click menu of a gate, built by ui::gateMenu and acted on by
 * ui::chooseFromGateMenu, and the note names it uses. The fixture digs an audio gate from SIVO to
 * the main out and a MIDI gate from every MIDI input to RUMA, and keeps each status line said
 * through say. Tests flatten a menu into items, choose ids as a click would, and then read the
 * gate's properties, the undo steps and the last status. Keys for a split are delivered on "Keys"
 * and only reach the engine at its timer tick.
 */
#include "rig/EditFixture.h"
#include "ui/views/GateMenu.h"
#include "ui/views/NoteNames.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// SIVO running to the main out, and RUMA played from every MIDI input; "Keys" is a MIDI input.
class GateMenu : public EditFixture
{
protected:
    GateMenu()
    {
        // play() delivers to this name, so it has to be one of the inputs.
        hub.inputList = { "Keys" };
        prepare();
        ruma = addField ("ZUNO RUMA", instrumentKind);
        sivo = addField ("ZUNO SIVO", effectKind);
        audio = addGate (audioKind, "field:" + sivo, mainOut);
        midi = addGate (midiKind, everyMidiIn, "field:" + ruma);
        settle();
        // Every status line the menu says lands in statuses, which lastStatus() reads.
        say = [this] (const juce::String& line) { statuses.add (line); };
    }

    struct Item
    {
        int id;
        juce::String text;
        bool ticked;
    };

    // The iterator also walks submenus, so channel and transposition items come out in one flat
    // list. Submenu parents and separators are left out, and a section header gets id 0, which is
    // why each header reads as "0 GATE ...".
    static std::vector<Item> items (const juce::PopupMenu& menu)
    {
        std::vector<Item> list;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& i = it.getItem();
            if (i.subMenu == nullptr && ! i.isSeparator)
                list.push_back ({ i.isSectionHeader ? 0 : i.itemID, i.text, i.isTicked });
        }
        return list;
    }

    static juce::Array<int> ticked (const juce::PopupMenu& menu)
    {
        juce::Array<int> ids;
        for (const auto& i : items (menu))
            if (i.ticked)
                ids.add (i.id);
        return ids;
    }

    // An item chosen from the menu as it opens now.
    void choose (const juce::String& uid, int id)
    {
        // Passes the open state as the gate is now, so CLOSE and OPEN act on the current state.
        // CloseAndOpenDoWhatTheMenuSaid passes an older one instead.
        ui::chooseFromGateMenu (*engine, uid, ui::gateIsOpen (*engine, uid), id, say);
    }

    // A key played on "Keys", as the engine's timer hands it over.
    void play (int note, int velocity = 100)
    {
        // deliver only catches the message; the engine's timerCallback is what hands it to the key
        // waiter.
        hub.deliver ("Keys", juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity));
        engine->timerCallback();
    }

    // With no status yet the index is -1, and juce::StringArray gives an empty string for it.
    juce::String lastStatus() const { return statuses[statuses.size() - 1]; }

    ui::Say say;
    juce::String ruma, sivo, audio, midi;
};
} // namespace

// An amount item's id is 100 plus its percent, so 35 % is 135 and 100 % is 200; headers read 0.
TEST_F (GateMenu, AnAudioGateOffersItsAmountsWithTheCurrentOneTicked)
{
    gate (audio).setProperty (keys::amount, 0.35, nullptr);
    const auto menu = ui::gateMenu (*engine, audio);
    std::vector<std::pair<int, juce::String>> expected { { 0, "GATE  SIVO > MAIN OUT" },
                                                         { 1, "CLOSE (ITS AMOUNT STAYS)" },
                                                         { 200, "100 %" },
                                                         { 175, "75 %" },
                                                         { 150, "50 %" },
                                                         { 135, "35 %" },
                                                         { 125, "25 %" },
                                                         { 110, "10 %" },
                                                         { 2, "FILL IN (REMOVE THIS GATE)" },
                                                         { 3, "MIDI LEARN  -  AMOUNT" },
                                                         { 4, "MIDI LEARN  -  OPEN / CLOSE" } };
    const auto got = items (menu);
    ASSERT_EQ (got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_EQ (got[i].id, expected[i].first) << i;
        EXPECT_EQ (got[i].text, expected[i].second) << i;
    }
    EXPECT_EQ (ticked (menu), juce::Array<int> ({ 135 }));

    struct Case
    {
        double amount;
        juce::Array<int> ticks;
    };
    // The tick follows the whole percent: 0.754 ticks 175 (75 %), while 0.4 matches no item and
    // ticks nothing.
    for (const auto& c : { Case { 0.4, {} }, Case { 1.0, { 200 } }, Case { 0.1, { 110 } }, Case { 0.754, { 175 } } })
    {
        gate (audio).setProperty (keys::amount, c.amount, nullptr);
        EXPECT_EQ (ticked (ui::gateMenu (*engine, audio)), c.ticks) << c.amount;
    }

    gate (audio).setProperty (keys::on, false, nullptr);
    EXPECT_EQ (items (ui::gateMenu (*engine, audio))[1].text, "OPEN");
    // An unknown uid gives an empty menu rather than a header.
    EXPECT_EQ (ui::gateMenu (*engine, "gone").getNumItems(), 0);
}

// Ids by range: 500–504 are zones, 300 plus the channel (300 is every channel, 316 channel 16),
// and 448 plus the transposition (472 is +24, 436 is -12). A MIDI gate has no amount, so 3 (learn
// amount) is absent. Channel 3 and -12 tick 303 and 436.
TEST_F (GateMenu, AMidiGateOffersItsShapeZoneChannelAndTransposition)
{
    gate (midi).setProperty (keys::channel, 3, nullptr);
    gate (midi).setProperty (keys::transpose, -12, nullptr);
    const auto menu = ui::gateMenu (*engine, midi);
    const auto got = items (menu);

    juce::StringArray texts;
    for (const auto& i : got)
        texts.add (juce::String (i.id) + " " + i.text);
    const juce::StringArray expected {
        "0 GATE  EVERY MIDI IN > RUMA",
        "1 CLOSE (ITS AMOUNT STAYS)",
        "5 SHAPE IT...  (ZONE, VELOCITY LAYER, OCTAVE STACK, CHANNEL IN / OUT)",
        "500 ALL KEYS",
        "501 BELOW MIDDLE C  (C-2 .. B2)",
        "502 MIDDLE C AND UP  (C3 .. G8)",
        "503 SPLIT: EVERYTHING BELOW THE NEXT KEY YOU PLAY",
        "504 SPLIT: THE NEXT KEY YOU PLAY AND UP",
        "300 EVERY CHANNEL",
    };
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (texts[i], expected[i]);
    EXPECT_EQ (texts[9], "301 ONLY CHANNEL 1");
    EXPECT_EQ (texts[24], "316 ONLY CHANNEL 16");
    // Nine transposition items starting at index 25, right after the sixteen channels at 9 to 24.
    EXPECT_EQ (texts.joinIntoString ("; ", 25, 9),
               "472 +24  (TWO OCTAVES); 460 +12  (AN OCTAVE); 455 +7; 453 +5; 448 0; 443 -5; 441 -7; "
               "436 -12  (AN OCTAVE); 424 -24  (TWO OCTAVES)");
    EXPECT_EQ (texts.joinIntoString ("; ", 34), "2 FILL IN (REMOVE THIS GATE); 4 MIDI LEARN  -  OPEN / CLOSE");
    EXPECT_EQ (ticked (menu), juce::Array<int> ({ 303, 436 }));
}

// On a closed gate an amount sets 50 % and opens it. That makes two steps, listed newest first.
TEST_F (GateMenu, ChoosingAnAmountLeavesTheGateOpen)
{
    gate (audio).setProperty (keys::on, false, nullptr);
    choose (audio, 150);
    EXPECT_EQ (props::gateAmount.read (gate (audio)), 0.5);
    EXPECT_TRUE (props::gateOn.readFlag (gate (audio)));
    EXPECT_EQ (steps(), juce::StringArray ({ "OPEN SIVO > MAIN OUT", "GATE SIVO > MAIN OUT" }));

    choose (audio, 1);
    EXPECT_FALSE (props::gateOn.readFlag (gate (audio)));
    // The fourth step counts the closing from choose (audio, 1) along with the earlier three.
    choose (audio, 150); // already at 50 %: only the opening is a step
    EXPECT_EQ (steps()[0], "OPEN SIVO > MAIN OUT");
    EXPECT_EQ (stepCount(), 4);

    choose (audio, 2);
    EXPECT_FALSE (gate (audio).isValid());
    EXPECT_EQ (lastStep(), "FILL IN SIVO > MAIN OUT");
    // The gate was removed by id 2, so CLOSE finds nothing and the count stays at five.
    choose (audio, 1); // gone: nothing
    EXPECT_EQ (stepCount(), 5);
}

// CLOSE and OPEN do what the menu said, whatever moved the gate while the menu was open (a
// learned button): CLOSE on a gate closed meanwhile changes nothing and makes no step.
TEST_F (GateMenu, CloseAndOpenDoWhatTheMenuSaid)
{
    for (const auto& uid : { audio, midi })
    {
        SCOPED_TRACE (gate (uid)[keys::kind].toString());
        for (const auto open : { true, false })
        {
            engine->setGateOpen (uid, open);
            ASSERT_EQ (items (ui::gateMenu (*engine, uid))[1].text, open ? "CLOSE (ITS AMOUNT STAYS)" : "OPEN");
            const auto shownOpen = ui::gateIsOpen (*engine, uid);
            engine->setGateOpen (uid, ! open); // meanwhile
            const auto steps = stepCount();
            ui::chooseFromGateMenu (*engine, uid, shownOpen, 1, say);
            EXPECT_EQ (props::gateOn.readFlag (gate (uid)), ! open);
            EXPECT_EQ (stepCount(), steps);
        }
    }
}

// Channel ids and transposition ids each write only their own property. 300 sets channel 0, read
// as every channel. Each choice is its own "MIDI" step.
TEST_F (GateMenu, ChannelAndTranspositionKeepEachOther)
{
    gate (midi).setProperty (keys::channel, 5, nullptr);
    gate (midi).setProperty (keys::transpose, 7, nullptr);
    choose (midi, 310);
    EXPECT_EQ (props::gateChannel.readInt (gate (midi)), 10);
    EXPECT_EQ (props::gateTranspose.readInt (gate (midi)), 7);
    choose (midi, 436);
    EXPECT_EQ (props::gateChannel.readInt (gate (midi)), 10);
    EXPECT_EQ (props::gateTranspose.readInt (gate (midi)), -12);
    choose (midi, 300);
    EXPECT_EQ (props::gateChannel.readInt (gate (midi)), 0);
    EXPECT_EQ (steps(), juce::StringArray (
                            { "MIDI EVERY MIDI IN > RUMA", "MIDI EVERY MIDI IN > RUMA", "MIDI EVERY MIDI IN > RUMA" }));
}

// A zone sets only the lowest and highest keys; the velocity floor and the octave stack survive.
TEST_F (GateMenu, ZonesKeepEveryOtherSetting)
{
    gate (midi).setProperty (keys::velLow, 20, nullptr);
    gate (midi).setProperty (keys::octUp, true, nullptr);
    struct Case
    {
        int id, lowest, highest;
    };
    for (const auto& c : { Case { 501, 0, 59 }, Case { 502, 60, 127 }, Case { 500, 0, 127 } })
    {
        choose (midi, c.id);
        const auto shape = gateShape (engine->rig, midi);
        EXPECT_EQ (shape.lowest, c.lowest) << c.id;
        EXPECT_EQ (shape.highest, c.highest) << c.id;
        EXPECT_EQ (shape.velLow, 20) << c.id;
        EXPECT_TRUE (shape.octUp) << c.id;
        EXPECT_EQ (lastStep(), "ZONE EVERY MIDI IN > RUMA") << c.id;
    }
}

// 503 ends the zone one key below the played note, so C3 (60) gives 0..59. Played at C-2 (0) there
// is no key below, and the zone is 0..0. 504 starts the zone at the note itself, B2 giving
// 59..127. Choosing 500 first resets the zone for each case.
TEST_F (GateMenu, ASplitGoesWhereTheNextKeyIsPlayed)
{
    struct Case
    {
        int id, note, lowest, highest;
        const char* name;
    };
    const Case cases[] { { 503, 60, 0, 59, "C3" }, { 503, 0, 0, 0, "C-2" }, { 504, 59, 59, 127, "B2" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        choose (midi, 500);
        choose (midi, c.id);
        EXPECT_EQ (lastStatus(), "SPLIT  |  PLAY THE KEY WHERE THE SPLIT GOES");
        // A velocity 0 note-on must not place the split; highest still shows the 127 from 500.
        play (c.note, 0); // a note-on at velocity 0 is a note-off
        EXPECT_EQ (gateShape (engine->rig, midi).highest, 127);
        play (c.note);
        const auto shape = gateShape (engine->rig, midi);
        EXPECT_EQ (shape.lowest, c.lowest);
        EXPECT_EQ (shape.highest, c.highest);
        EXPECT_EQ (lastStep(), juce::String ("SPLIT AT ") + c.name);
        EXPECT_EQ (lastStatus(), juce::String ("SPLIT  |  AT ") + c.name);
        play (40); // the split took its one key
        EXPECT_EQ (gateShape (engine->rig, midi).lowest, c.lowest);
    }
}

// The split's wait replaces the one set here, and a key caught before the split was chosen is not
// given to it, though it reaches the engine only after. The earlier waiter never fires, not even
// for 62.
TEST_F (GateMenu, ASplitHearsOnlyKeysPlayedAfterItWasChosen)
{
    int earlier = 0;
    engine->controllers.awaitNextKey ([&] (int) { ++earlier; });
    hub.deliver ("Keys", juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100)); // caught, not handed over yet
    choose (midi, 504);
    engine->timerCallback();
    EXPECT_EQ (earlier, 0);
    EXPECT_EQ (gateShape (engine->rig, midi).lowest, 0);

    play (62);
    EXPECT_EQ (gateShape (engine->rig, midi).lowest, 62);
    EXPECT_EQ (earlier, 0);
}

// The gate is removed between choosing the split and playing the key. The key then makes no step,
// and the status names the note and says nothing changed.
TEST_F (GateMenu, ASplitWhoseGateWentSaysSo)
{
    choose (midi, 503);
    choose (midi, 2);
    const auto before = stepCount();
    play (60);
    EXPECT_EQ (stepCount(), before);
    EXPECT_EQ (lastStatus(), "SPLIT  |  AT C3  |  THE GATE IS GONE: NOTHING CHANGED");
}

// Learning arms the engine's controllers with "gate:<uid>:amount" for id 3 or "gate:<uid>:on" for
// id 4. It adds no undo step.
TEST_F (GateMenu, LearnArmsTheGatesAmountOrItsOpening)
{
    choose (audio, 3);
    EXPECT_EQ (engine->controllers.learning(), "gate:" + audio + ":amount");
    EXPECT_EQ (lastStatus(), "MIDI LEARN  |  GATE SIVO > MAIN OUT AMOUNT  |  MOVE A KNOB OR FADER ON YOUR CONTROLLER");
    choose (midi, 4);
    EXPECT_EQ (engine->controllers.learning(), "gate:" + midi + ":on");
    EXPECT_EQ (lastStatus(),
               "MIDI LEARN  |  GATE EVERY MIDI IN > RUMA OPEN / CLOSE  |  PRESS A BUTTON ON YOUR CONTROLLER");
    EXPECT_EQ (stepCount(), 0);
}

// Middle C (60) is C3, so C-2 is 0 and G8 is 127; outside that range the name is empty.
TEST (NoteNames, SharpsAndOctavesWithMiddleCAsC3)
{
    const std::pair<int, const char*> names[] { { 0, "C-2" },  { 59, "B2" }, { 60, "C3" }, { 61, "C#3" },
                                                { 127, "G8" }, { 128, "" },  { -1, "" } };
    for (const auto& [note, name] : names)
        EXPECT_EQ (ui::noteName (note), name) << note;

    // Parsing ignores case and spaces and takes flats: C#4 is 60 + 12 + 1 = 73, Db2 is 36 + 13 =
    // 49. B#2 and Cb3 cross into the next octave. Plain numbers and G#8 are held to 0..127, and
    // anything malformed gives no value, read here as -1.
    const std::pair<const char*, int> typed[] {
        { "C3", 60 },   { "c3", 60 },   { "C#4", 73 }, { "Db2", 49 }, { "db2", 49 },   { "B-1", 23 }, { "C-2", 0 },
        { "G8", 127 },  { "G#8", 127 }, { "B#2", 60 }, { "Cb3", 59 }, { " E 3 ", 64 }, { "64", 64 },  { "-5", 0 },
        { "300", 127 }, { "H3", -1 },   { "", -1 },    { "C", -1 },   { "C3x", -1 },   { "#3", -1 },  { "-C3", -1 },
    };
    for (const auto& [text, note] : typed)
        EXPECT_EQ (ui::noteFromText (text).value_or (-1), note) << text;
}

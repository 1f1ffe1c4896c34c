#include "app/VirtualDisplay.h"
#include "model/MacroReads.h"
#include "model/RigFile.h"
#include "rig/EditFixture.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/ProductHome.h"
#include "ui/look/LearnMenu.h"
#include "ui/look/OnRig.h"
#include "ui/main/MainComponent.h"
#include "ui/mixer/ChannelStrip.h"
#include "ui/mixer/MacroRow.h"
#include "ui/mixer/MixerView.h"
#include "ui/mixer/SceneBar.h"
#include "ui/views/DitchCard.h"
#include "ui/views/GateMenu.h"
#include "ui/views/GatesView.h"
#include "ui/views/HardwareDialog.h"
#include "ui/views/MidiGateEditor.h"
#include "ui/views/RiverView.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
struct OwnDisplay
{
    const VirtualDisplay& display = ownDisplay();
};

// The main component on rig A, and rig B: a copy of A (the same uids) with every setting moved,
// as a player's two versions of one set are. A menu the main component or a view shows is kept
// with its answer instead of being shown.
class RigComesIn : public EditFixture
{
protected:
    RigComesIn()
    {
        hub.inputList = { "Keys" };
        hub.outputList = { "SYNTH" };
        prepare();
        main.setSize (1180, 720);

        ui::menuShower() = [this] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&,
                                   std::function<void (int)> answer) {
            shown = { menu, std::move (answer) };
        };
        engine->onProductGone = [this] (const juce::String& uid) { windows.removeString (uid); };

        ruma = addField ("ZUNO RUMA", instrumentKind);
        field (ruma).setProperty (keys::level, 0.5, nullptr);
        addGate (audioKind, "field:" + ruma, mainOut, 0.8);
        sivo = addField ("ZUNO SIVO", effectKind);
        midi = addGate (midiKind, everyMidiIn, "field:" + ruma);
        gate (midi).setProperty (keys::lowest, 36, nullptr).setProperty (keys::highest, 60, nullptr);
        box = engine->addBox ({ "MY SYNTH", "SYNTH", 2, 1, 0.0 });
        auto synth = findOrAddPort (engine->rig.getChildWithName (keys::PORTS), "out", "SYNTH", nullptr);
        synth.setProperty (keys::on, true, nullptr).setProperty (keys::late, 12.5, nullptr);
        engine->scenes.store (2);
        findScene (engine->rig, 2).setProperty (keys::name, "VERSE", nullptr);
        engine->macros.startMapping (1);
        engine->macros.map ("field:" + ruma + ":level");
        link ("tempo", 20);
        link ("master", 21);
        engine->rig.setProperty (keys::name, "A", nullptr);
        a = engine->rig.createCopy();

        b = a.createCopy();
        b.setProperty (keys::name, "B", nullptr).setProperty (keys::masterLevel, 0.7, nullptr);
        findField (b, ruma).setProperty (keys::level, 0.25, nullptr);
        findField (b, box).setProperty (keys::product, "DRUM BOX", nullptr).setProperty (keys::hwChannel, 9, nullptr);
        findGate (b, midi).setProperty (keys::lowest, 10, nullptr).setProperty (keys::highest, 100, nullptr);
        findScene (b, 2).setProperty (keys::name, "CHORUS", nullptr);
        findOrAddPort (b.getChildWithName (keys::PORTS), "out", "SYNTH", nullptr)
            .setProperty (keys::late, 20.0, nullptr);
        juce::ValueTree play (keys::LINK);
        play.setProperty (keys::channel, 1, nullptr).setProperty (keys::cc, 22, nullptr);
        b.getChildWithName (keys::LEARN).appendChild (play.setProperty (keys::target, "play", nullptr), nullptr);
        EXPECT_TRUE (RigFile::write (b, bFile));
    }

    ~RigComesIn() override
    {
        ui::menuShower() = nullptr;
        engine->onProductGone = nullptr;
    }

    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display for the dialogs: " << screen.display.problem();
    }

    void link (const juce::String& target, int cc)
    {
        juce::ValueTree l (keys::LINK);
        l.setProperty (keys::channel, 1, nullptr).setProperty (keys::cc, cc, nullptr);
        engine->rig.getChildWithName (keys::LEARN).appendChild (l.setProperty (keys::target, target, nullptr), nullptr);
    }

    static int idOf (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text && it.getItem().subMenu == nullptr)
                return it.getItem().itemID;
        ADD_FAILURE() << "no item " << text;
        return 0;
    }

    // The menu shown last, answered with the item of this text (or this id).
    std::function<void()> choose (const juce::String& text)
    {
        return [answer = shown.answer, id = idOf (shown.menu, text)] { answer (id); };
    }
    std::function<void()> choose (int id)
    {
        return [answer = shown.answer, id] { answer (id); };
    }

    // The modal dialog open now: its name field typed into, or answered with a button.
    static juce::AlertWindow* dialog()
    {
        pumpMessages();
        return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    }
    static void type (const char* field, const juce::String& text)
    {
        auto* d = dialog();
        ASSERT_NE (d, nullptr);
        ASSERT_NE (d->getTextEditor (field), nullptr);
        d->getTextEditor (field)->setText (text);
    }
    static std::function<void()> answer (int button)
    {
        return [button] {
            auto* d = dialog();
            ASSERT_NE (d, nullptr);
            d->exitModalState (button);
            pumpMessages();
        };
    }

    void play (int note)
    {
        hub.deliver ("Keys", juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
        engine->timerCallback();
    }

    // A slider held as a hand holds it: pressed in its left quarter, moved right by a share of its
    // width, let go.
    static juce::Point<float> pressPoint (juce::Slider& s)
    {
        return { (float) s.getWidth() * 0.25f, (float) s.getHeight() / 2.0f };
    }
    static void press (juce::Slider& s) { s.mouseDown (mouseAt (s, pressPoint (s), leftButton, pressPoint (s))); }
    static void move (juce::Slider& s, float share)
    {
        const auto from = pressPoint (s);
        const juce::Point<float> by { (float) s.getWidth() * share, -(float) s.getHeight() * share };
        s.mouseDrag (mouseAt (s, from + by, leftButton, from));
    }
    static void release (juce::Slider& s)
    {
        const auto from = pressPoint (s);
        s.mouseUp (mouseAt (s, from.translated (5.0f, 0.0f), {}, from));
    }

    juce::Slider* faderOf (const juce::String& uid)
    {
        for (auto& strip : main.mixer->strips)
            if (strip->uid == uid)
                return &strip->level;
        return nullptr;
    }

    juce::StringArray labels (const juce::StringArray& names) const
    {
        juce::StringArray l;
        for (const auto& n : names)
            l.add (undoStepLabel (n));
        return l;
    }

    bool aOnShow() const { return engine->rig[keys::name].toString() == "A"; }

    // The four ways rig B comes in after A: what comes before (ending on A), and B's coming.
    struct Way
    {
        const char* what;
        std::function<void()> before, comes;
    };
    std::vector<Way> fourWays()
    {
        return {
            { "a load", [&] { engine->loadRig (a, "A"); }, [&] { engine->loadRig (b, "B"); } },
            { "the undo of a load",
              [&] {
                  engine->loadRig (b, "B");
                  engine->loadRig (a, "A");
              },
              [&] {
                  // UNDO until the rig before is back: across the load, and across what was made on A.
                  while (aOnShow() && engine->undo.canUndo())
                      engine->undo.undo();
              } },
            { "a redo",
              [&] {
                  engine->loadRig (a, "A");
                  engine->loadRig (b, "B");
                  engine->undo.undo();
              },
              [&] { engine->undo.redo(); } },
            { "a hand-over", [&] { engine->loadRig (a, "A"); }, [&] { main.openRigFile (bFile); } },
        };
    }

    // Rig B as each way brings it when nothing was open.
    std::map<juce::String, juce::ValueTree> whatEachWayBrings (const std::vector<Way>& ways)
    {
        std::map<juce::String, juce::ValueTree> cameIn;
        for (const auto& way : ways)
        {
            way.before();
            way.comes();
            settle();
            EXPECT_EQ (engine->rig[keys::name].toString(), "B") << way.what;
            cameIn[way.what] = engine->rig.createCopy();
        }
        return cameIn;
    }

    OwnDisplay screen;
    ProductHome home { ProductHome::Start::empty };
    const juce::File bFile = home.home().getChildFile ("B.brenola");
    MainComponent main { *engine, {} };

    struct Shown
    {
        juce::PopupMenu menu;
        std::function<void (int)> answer;
    } shown;
    juce::StringArray windows; // the products' windows open, as the application keeps them

    juce::String ruma, sivo, midi, box;
    juce::ValueTree a, b;
};

// Whatever was opened on rig A, and rig B comes in: by a load, by the undo of a load, by a redo,
// and handed over by a later start. Then what was opened is used: it acts on nothing (B stays as
// it came, no step is made), and where the user typed something, the line says it was not done.
TEST_F (RigComesIn, WhatWasOpenOnTheRigBeforeEndsWithoutActing)
{
    const auto ways = fourWays();
    auto cameIn = whatEachWayBrings (ways);

    const juce::String anotherRig = "ANOTHER RIG CAME IN WHILE THE ";
    struct Row
    {
        const char* what;
        std::function<std::function<void()>()> open; // what is opened on A, and how it is used later
        juce::String notDone = {};                   // the line that says it was not done
        bool writesOnA = false; // opening it makes a step on A, after which there is nothing to redo
        std::function<void()> check = {};
    };
    const std::vector<Row> rows {
        // The menus: their answers come after B came in.
        { "MIDI menu, FORGET ALL",
          [&] {
              main.showMidiMenu();
              return choose ("FORGET ALL");
          } },
        { "MIDI menu, FORGET one",
          [&] {
              main.showMidiMenu();
              return choose ("FORGET  MASTER LEVEL  (CC 21, CH 1)");
          } },
        { "learn menu, FORGET",
          [&] {
              showLearnMenu (*engine, "master", nullptr, main.say());
              return choose ("FORGET MIDI  (CC 21, channel 1)");
          } },
        { "learn menu, MIDI LEARN",
          [&] {
              showLearnMenu (*engine, "tempo", nullptr, main.say());
              auto learn = choose (1);
              return std::function<void()> ([this, learn] {
                  learn();
                  engine->controllers.handle (1, 40, 64);
              });
          } },
        { "gate menu, CLOSE",
          [&] {
              ui::showGateMenu (*engine, midi, main.say());
              return choose (ui::gateItems::openOrClose);
          } },
        { "card menu, TURN OFF",
          [&] {
              for (auto& card : main.ditch->cards)
                  if (card->uid == ruma)
                      main.ditch->fieldMenu (*card);
              return choose ("TURN OFF (EVERY SETTING STAYS)");
          } },
        { "scene menu, CLEAR",
          [&] {
              main.sceneBar->menu (2);
              return choose ("CLEAR (UNDO BRINGS IT BACK)");
          } },
        { "scene menu, STORE OVER",
          [&] {
              engine->setMasterLevel (0.1f);
              main.sceneBar->menu (2);
              return choose ("STORE OVER IT (THE MIX AS IT IS NOW)");
          },
          {},
          true },
        { "macro menu, REMOVE",
          [&] {
              main.mixer->macros->menu (1, nullptr);
              return choose ("REMOVE  RUMA LEVEL");
          } },
        { "macro menu, AT 0",
          [&] {
              engine->setFieldLevel (ruma, 0.9f);
              main.mixer->macros->menu (1, nullptr);
              return choose ("AT 0 = EVERYTHING MAPPED, AS IT IS NOW");
          },
          {},
          true },
        { "ADD menu",
          [&] {
              main.showAddMenu();
              return choose ("RUMA");
          } },

        // The dialogs: answered after B came in.
        { "BOX SETTINGS, KEEP",
          [&] {
              ui::showHardwareDialog (*engine, box, main.say());
              type ("late", "33");
              return answer (1);
          },
          "NOT KEPT  |  " + anotherRig + "BOX WAS SET UP: SET IT UP AGAIN" },
        { "a box added",
          [&] {
              ui::showHardwareDialog (*engine, {}, main.say());
              return answer (1);
          },
          "NOT ADDED  |  " + anotherRig + "BOX WAS SET UP: ADD IT AGAIN" },
        { "RENAME",
          [&] {
              main.chooseFromRigMenu (5, {});
              type ("name", "my set");
              return answer (1);
          },
          "NOT RENAMED  |  " + anotherRig + "NAME WAS TYPED: RENAME IT AGAIN" },
        { "scene NAME",
          [&] {
              main.sceneBar->slotChosen (2, 5);
              type ("name", "bridge");
              return answer (1);
          },
          "NOT NAMED  |  " + anotherRig + "NAME WAS TYPED: NAME IT AGAIN" },
        { "macro NAME",
          [&] {
              main.mixer->macros->chosen (1, {}, 4);
              type ("name", "swell");
              return answer (1);
          },
          "NOT NAMED  |  " + anotherRig + "NAME WAS TYPED: NAME IT AGAIN" },
        { "SAVE AS",
          [&] {
              return std::function<void()> ([this, asking = main.rigOnShow()] {
                  main.saveRigTo (home.home().getChildFile ("A.brenola"), asking);
              });
          },
          "NOT SAVED  |  " + anotherRig + "NAME WAS CHOSEN: SAVE IT AGAIN", false,
          [&] { EXPECT_FALSE (home.home().getChildFile ("A.brenola").exists()); } },

        // The waits: for the next key, the next controller moved, the next control moved.
        { "SPLIT armed",
          [&] {
              ui::showGateMenu (*engine, midi, main.say());
              shown.answer (ui::gateItems::splitBelowNextKey);
              return std::function<void()> ([this] { play (52); });
          } },
        { "NEXT KEY armed",
          [&] {
              auto editor = std::make_shared<ui::MidiGateEditor> (*engine, midi, main.say());
              editor->rows[(size_t) ui::MidiGateEditor::lowestKeyRow].learn->onClick();
              return std::function<void()> ([this, editor] { play (52); });
          } },
        { "MIDI LEARN armed",
          [&] {
              engine->controllers.learn ("tempo");
              return std::function<void()> ([this] { engine->controllers.handle (1, 40, 64); });
          } },
        { "MAP armed",
          [&] {
              engine->macros.startMapping (2);
              return std::function<void()> ([this] {
                  engine->macros.noteMoved ("master");
                  engine->macros.tick();
              });
          } },
        { "ORIGINAL",
          [&] {
              juce::Random dice (7);
              engine->random.roll ({ RandomRig::levels }, 1.0f, dice);
              return std::function<void()> ([this] { engine->random.swap(); });
          },
          {},
          true },

        // The held drags: pressed on A, moved and let go after B came in.
        { "a fader held",
          [&] {
              juce::Component::SafePointer<juce::Slider> level (faderOf (ruma));
              press (*level);
              return std::function<void()> ([level] {
                  if (level == nullptr)
                      return;
                  move (*level, 0.3f);
                  release (*level);
              });
          } },
        { "the tempo field pressed",
          [&] {
              // Pressed on A and dragged only after B came in: the drag's step would begin on B.
              const juce::Point<float> at { 40.0f, 14.0f };
              main.tempo.mouseDown (mouseAt (main.tempo, at, leftButton, at));
              return std::function<void()> ([this, at] {
                  main.tempo.mouseDrag (mouseAt (main.tempo, at.translated (0.0f, -40.0f), leftButton, at));
                  main.tempo.mouseUp (mouseAt (main.tempo, at.translated (0.0f, -40.0f), {}, at));
              });
          },
          {},
          false,
          [&] { EXPECT_EQ (main.tempo.value, props::tempo.read (engine->rig)); } },
        { "the tempo field dragged",
          [&] {
              // Dragged on A, and on after B came in: it shows B's tempo again.
              const juce::Point<float> at { 40.0f, 14.0f };
              main.tempo.mouseDown (mouseAt (main.tempo, at, leftButton, at));
              main.tempo.mouseDrag (mouseAt (main.tempo, at.translated (0.0f, -40.0f), leftButton, at));
              return std::function<void()> ([this, at] {
                  main.tempo.mouseDrag (mouseAt (main.tempo, at.translated (0.0f, -60.0f), leftButton, at));
                  main.tempo.mouseUp (mouseAt (main.tempo, at.translated (0.0f, -60.0f), {}, at));
              });
          },
          {},
          true,
          [&] { EXPECT_EQ (main.tempo.value, props::tempo.read (engine->rig)); } },
        { "the river's LATE held",
          [&] {
              juce::Component::SafePointer<juce::Slider> late;
              for (auto& row : main.river->outputRows)
                  if (row->port == "SYNTH")
                      late = row->late.get();
              press (*late);
              move (*late, 0.5f);
              return std::function<void()> ([late] {
                  if (late == nullptr) // made again with the rows of the rig that came in
                      return;
                  move (*late, 0.6f);
                  release (*late);
              });
          } },
        { "the MIDI gate editor's LOWEST KEY held",
          [&] {
              auto editor = std::make_shared<ui::MidiGateEditor> (*engine, midi, main.say());
              editor->setBounds (0, 0, 380, 328);
              editor->resized();
              auto& lowest = editor->slider (ui::MidiGateEditor::lowestKeyRow);
              press (lowest);
              return std::function<void()> ([editor, &lowest] {
                  move (lowest, 0.2f);
                  release (lowest);
              });
          } },

        { "a dig held in the ditch",
          [&] {
              auto& ditch = *main.ditch;
              const auto from = ditch.cardFor (ruma)->getBounds().toFloat().getTopRight().translated (0.0f, 38.0f);
              const auto to = ditch.cardFor (sivo)->getBounds().toFloat().getCentre();
              ditch.mouseDown (mouseAt (ditch, from, leftButton, from));
              ditch.mouseDrag (mouseAt (ditch, to, leftButton, from));
              return std::function<void()> ([this, from, to] {
                  main.ditch->mouseDrag (mouseAt (*main.ditch, to, leftButton, from));
                  main.ditch->mouseUp (mouseAt (*main.ditch, to, {}, from));
              });
          } },
        { "a gate pressed in the gates view",
          [&] {
              auto& gates = *main.gates;
              juce::Point<float> at;
              for (const auto& cell : gates.cells)
                  if (cell.kind == audioKind && cell.src == "field:" + ruma && cell.dst == mainOut)
                      at = cell.area.getCentre();
              gates.mouseDown (mouseAt (gates, at, leftButton, at));
              return std::function<void()> ([this, at] { main.gates->mouseUp (mouseAt (*main.gates, at, {}, at)); });
          } },

        // A product's window.
        { "a product's window",
          [&] {
              windows = { ruma };
              return std::function<void()> ([] {});
          },
          {},
          false,
          [&] { EXPECT_TRUE (windows.isEmpty()); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        for (const auto& way : ways)
        {
            if (row.writesOnA && juce::String (way.what) == "a redo")
                continue;
            SCOPED_TRACE (way.what);
            way.before();
            main.rebuildViews();
            settle();
            ASSERT_TRUE (aOnShow());
            shown = {};
            main.statusText = "BEFORE";

            auto use = row.open();
            way.comes(); // what the rebuild that follows does is not waited for: the hand may be quicker
            ASSERT_EQ (engine->rig[keys::name].toString(), "B");
            const auto undoable = labels (engine->undo.getUndoDescriptions());
            const auto redoable = labels (engine->undo.getRedoDescriptions());

            use();
            settle();
            engine->timerCallback();
            EXPECT_TRUE (engine->rig.isEquivalentTo (cameIn[way.what])) << "rig B moved:\n"
                                                                        << engine->rig.toXmlString() << "\nwas\n"
                                                                        << cameIn[way.what].toXmlString();
            EXPECT_EQ (labels (engine->undo.getUndoDescriptions()), undoable);
            EXPECT_EQ (labels (engine->undo.getRedoDescriptions()), redoable);
            EXPECT_TRUE (engine->controllers.learning().isEmpty());
            EXPECT_EQ (engine->macros.mapping(), 0);
            if (row.notDone.isNotEmpty())
            {
                EXPECT_EQ (main.statusText, row.notDone);
            }
            if (row.check)
                row.check();

            use = nullptr;
            while (dialog() != nullptr)
                dialog()->exitModalState (0);
        }
    }
}

// A value typed into a box on rig A (a bar's value box in THE RIVER or the MIDI gate editor), and
// rig B comes in each of the four ways: the box closes, and a Return after it lands nowhere. B
// shows the same lookahead, LATE and gate as A, so that what B brings never writes over the box
// and it would stay open.
TEST_F (RigComesIn, AValueTypedOnTheRigBeforeLandsNowhere)
{
    for (auto* rig : { &a, &b })
        rig->setProperty (keys::lookahead, 10.0, nullptr);
    findGate (b, midi).setProperty (keys::lowest, 36, nullptr).setProperty (keys::highest, 60, nullptr);
    findOrAddPort (b.getChildWithName (keys::PORTS), "out", "SYNTH", nullptr).setProperty (keys::late, 12.5, nullptr);
    ASSERT_TRUE (RigFile::write (b, bFile));

    const auto ways = fourWays();
    auto cameIn = whatEachWayBrings (ways);

    std::shared_ptr<ui::MidiGateEditor> editor; // the gate editor, opened afresh for each of its rows
    const auto gateRow = [&] (ui::MidiGateEditor::RowIndex row) {
        return [&, row]() -> juce::Slider& {
            editor = std::make_shared<ui::MidiGateEditor> (*engine, midi, main.say());
            editor->setBounds (0, 0, 380, 328);
            return editor->slider (row);
        };
    };
    struct Row
    {
        const char* what;
        const char* typed;
        std::function<juce::Slider&()> bar; // the bar on rig A whose box is typed into
    };
    const std::vector<Row> rows {
        { "THE RIVER's LOOKAHEAD", "55", [&]() -> juce::Slider& { return main.river->lookahead; } },
        { "THE RIVER's LATE", "55",
          [&]() -> juce::Slider& {
              for (auto& row : main.river->outputRows)
                  if (row->port == "SYNTH")
                      return *row->late;
              ADD_FAILURE() << "no SYNTH row";
              return main.river->lookahead;
          } },
        { "the gate editor's CHANNEL IN", "5", gateRow (ui::MidiGateEditor::channelInRow) },
        { "the gate editor's CHANNEL OUT", "3", gateRow (ui::MidiGateEditor::channelOutRow) },
        { "the gate editor's LOWEST KEY", "20", gateRow (ui::MidiGateEditor::lowestKeyRow) },
        { "the gate editor's HIGHEST KEY", "90", gateRow (ui::MidiGateEditor::highestKeyRow) },
        { "the gate editor's TRANSPOSE", "7", gateRow (ui::MidiGateEditor::transposeRow) },
        { "the gate editor's SOFTEST", "30", gateRow (ui::MidiGateEditor::softestRow) },
        { "the gate editor's HARDEST", "90", gateRow (ui::MidiGateEditor::hardestRow) },
        { "the gate editor's FIXED VELOCITY", "64", gateRow (ui::MidiGateEditor::fixedVelocityRow) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        for (const auto& way : ways)
        {
            SCOPED_TRACE (way.what);
            way.before();
            main.rebuildViews();
            settle();
            ASSERT_TRUE (aOnShow());

            // Clicked, as a click on the box opens it: what it shows is selected, and the typing
            // takes its place.
            auto& bar = row.bar();
            bar.showTextBox();
            juce::Component::SafePointer<juce::TextEditor> typing;
            for (auto* child : bar.getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    typing = label->getCurrentTextEditor();
            ASSERT_NE (typing, nullptr);
            typing->insertTextAtCaret (row.typed);

            way.comes();
            ASSERT_EQ (engine->rig[keys::name].toString(), "B");
            EXPECT_EQ (typing, nullptr) << "the box is still open";
            const auto undoable = labels (engine->undo.getUndoDescriptions());
            const auto redoable = labels (engine->undo.getRedoDescriptions());

            if (typing != nullptr)
                typing->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            pumpMessages(); // the box hands its Return on through the message loop
            settle();
            engine->timerCallback();
            EXPECT_TRUE (engine->rig.isEquivalentTo (cameIn[way.what])) << "rig B moved:\n"
                                                                        << engine->rig.toXmlString() << "\nwas\n"
                                                                        << cameIn[way.what].toXmlString();
            EXPECT_EQ (labels (engine->undo.getUndoDescriptions()), undoable);
            EXPECT_EQ (labels (engine->undo.getRedoDescriptions()), redoable);
            editor = nullptr;
        }
    }
}

// A fader held while another rig is handed over, and a controller's knob turned meanwhile: what
// they moved on A is one step there, ended when B came in. The hand that goes on moving the fader
// moves nothing of B; a new press of it, and the knob's next moves (through B's own link), are
// steps of their own in B. Undoing each step brings back what it moved.
TEST_F (RigComesIn, AGestureHeldWhileAnotherRigComesInEndsItsStepThere)
{
    const auto levelOfRuma = [&] { return (double) field (ruma)[keys::level]; };
    const auto tempo = [&] { return props::tempo.read (engine->rig); };
    engine->loadRig (a, "A");
    main.rebuildViews();
    settle();
    const auto aTempo = tempo();

    juce::Component::SafePointer<juce::Slider> fader (faderOf (ruma));
    ASSERT_NE (fader, nullptr);
    press (*fader);
    move (*fader, 0.02f);
    engine->controllers.handle (1, 20, 30); // the knob learned for the tempo in both rigs
    move (*fader, 0.04f);
    engine->controllers.handle (1, 20, 40);
    const auto movedOnA = levelOfRuma();
    ASSERT_NE (movedOnA, 0.5);
    ASSERT_EQ (tempo(), 100.0);

    main.openRigFile (bFile);
    ASSERT_NE (fader, nullptr) << "the held fader was made again";
    move (*fader, 0.08f);
    release (*fader);
    EXPECT_EQ (levelOfRuma(), 0.25);
    EXPECT_EQ (tempo(), aTempo);

    main.mixer->rebuild();
    fader = faderOf (ruma);
    ASSERT_NE (fader, nullptr);
    press (*fader);
    move (*fader, 0.03f);
    release (*fader);
    const auto movedOnB = levelOfRuma();
    EXPECT_NE (movedOnB, 0.25);
    engine->controllers.handle (1, 20, 50);
    EXPECT_EQ (tempo(), 110.0);
    EXPECT_EQ (steps().joinIntoString ("|").upToFirstOccurrenceOf ("|A|", true, false),
               "TEMPO|RUMA LEVEL|RIG B|RUMA LEVEL|A|");

    struct Undone
    {
        const char* what;
        juce::String rig;
        double level, bpm;
    };
    const Undone undone[] {
        { "the knob's move on B", "B", movedOnB, aTempo },
        { "the new press on B", "B", 0.25, aTempo },
        { "the hand-over", "A", movedOnA, 100.0 },
        { "the moves on A", "A", 0.5, aTempo },
    };
    for (const auto& u : undone)
    {
        SCOPED_TRACE (u.what);
        engine->undo.undo();
        EXPECT_EQ (engine->rig[keys::name].toString(), u.rig);
        EXPECT_EQ (levelOfRuma(), u.level);
        EXPECT_EQ (tempo(), u.bpm);
    }
}

} // namespace

#include "fakes/FakeAudioDevice.h"
#include "rig/EditFixture.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/ViewPicture.h"
#include "ui/look/LookAndFeel.h"
#include "ui/look/Palette.h"
#include "ui/views/RiverView.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The river on an engine with fake MIDI ports: inputs KEYS and PADS, outputs SYNTH and DRUMS.
// PADS is off, the rig follows KEYS' clock, SYNTH is on with the clock and 12.5 ms late.
class RiverViewTest : public EditFixture
{
protected:
    RiverViewTest()
    {
        hub.inputList = { "KEYS", "PADS" };
        hub.outputList = { "SYNTH", "DRUMS" };
        engine->portLists.read(); // as the engine's timer reads them
        auto ports = engine->rig.getChildWithName (keys::PORTS);
        findOrAddPort (ports, "in", "PADS", nullptr).setProperty (keys::on, false, nullptr);
        auto synth = findOrAddPort (ports, "out", "SYNTH", nullptr);
        synth.setProperty (keys::on, true, nullptr);
        synth.setProperty (keys::clock, true, nullptr);
        synth.setProperty (keys::late, 12.5, nullptr);
        engine->rig.setProperty (keys::follow, "KEYS", nullptr);
        engine->rig.setProperty (keys::lookahead, 30.0, nullptr);

        view = std::make_unique<ui::RiverView> (
            *engine, nullptr, [this] (const juce::String& line) { said.add (line); }, [this] { ++rescans; });
        view->setBounds (0, 0, 1128, 592);
    }

    ui::RiverView::Row& input (int i) { return *view->inputRows[(size_t) i]; }
    ui::RiverView::Row& output (int i) { return *view->outputRows[(size_t) i]; }

    static void click (juce::Button& b)
    {
        b.triggerClick();
        pumpMessages();
    }

    // A drag along a slider: pressed in its left quarter, moved right by a share of its width,
    // released.
    static juce::Point<float> pressPoint (juce::Slider& s)
    {
        return { (float) s.getWidth() * 0.25f, (float) s.getHeight() / 2.0f };
    }
    static void pressOn (juce::Slider& s) { s.mouseDown (mouseAt (s, pressPoint (s), leftButton, pressPoint (s))); }
    static void dragOn (juce::Slider& s, float share)
    {
        const auto from = pressPoint (s);
        s.mouseDrag (mouseAt (s, from.translated ((float) s.getWidth() * share, 0.0f), leftButton, from));
    }
    static void releaseOn (juce::Slider& s)
    {
        const auto from = pressPoint (s);
        s.mouseUp (mouseAt (s, from.translated (5.0f, 0.0f), {}, from));
    }

    // The editor of a slider's value box, opened as a click on the box opens it.
    static juce::TextEditor* openBox (juce::Slider& s)
    {
        s.showTextBox();
        for (auto* child : s.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
                return box->getCurrentTextEditor();
        return nullptr;
    }

    // Typed into the open box: what was there is selected, so the text takes its place.
    static void typeInto (juce::TextEditor& editor, const juce::String& text) { editor.insertTextAtCaret (text); }
    static void pressReturn (juce::TextEditor& editor)
    {
        editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages(); // the editor hands the key on through the message loop
    }

    // One notch of the wheel over a component, up (or down when negative).
    static void wheel (juce::Component& c, float notches = 1.0f)
    {
        const auto at = c.getLocalBounds().toFloat().getCentre();
        c.mouseWheelMove (mouseAt (c, at, {}, at), { 0.0f, notches * 50.0f / 256.0f, false, false, false });
    }

    // Where a control is in the view.
    juce::Rectangle<int> inView (juce::Component& c) const { return view->getLocalArea (&c, c.getLocalBounds()); }

    std::unique_ptr<ui::RiverView> view;
    juce::StringArray said;
    int rescans = 0;
};

TEST_F (RiverViewTest, ARowForEveryPortWithItsStateFromTheRig)
{
    ASSERT_EQ (view->inputRows.size(), 2u);
    ASSERT_EQ (view->outputRows.size(), 2u);
    EXPECT_EQ (input (0).port, "KEYS");
    EXPECT_TRUE (input (0).on().getToggleState());
    EXPECT_TRUE (input (0).clock().getToggleState()); // followed
    EXPECT_EQ (input (0).clock().getButtonText(), "FOLLOW");
    EXPECT_FALSE (input (1).on().getToggleState());
    EXPECT_FALSE (input (1).clock().getToggleState());
    EXPECT_EQ (input (1).late, nullptr);

    EXPECT_EQ (output (0).port, "SYNTH");
    EXPECT_TRUE (output (0).on().getToggleState());
    EXPECT_TRUE (output (0).clock().getToggleState());
    EXPECT_EQ (output (0).clock().getButtonText(), "CLOCK");
    EXPECT_DOUBLE_EQ (output (0).late->getValue(), 12.5);
    EXPECT_FALSE (output (1).on().getToggleState()); // no entry: an output is off
    EXPECT_FALSE (output (1).clock().getToggleState());
    EXPECT_DOUBLE_EQ (output (1).late->getValue(), 0.0);
    EXPECT_DOUBLE_EQ (view->lookahead.getValue(), 30.0);
    EXPECT_EQ (view->selector, nullptr);

    // The panels and rows where the layout puts them: 26 px rows below a 42 px head, the keys
    // in the right 150 px.
    EXPECT_EQ (view->interfacePanel, juce::Rectangle<int> (2, 2, 406, 588));
    EXPECT_EQ (view->midiInPanel, juce::Rectangle<int> (420, 2, 346, 588));
    EXPECT_EQ (view->midiOutPanel, juce::Rectangle<int> (778, 2, 348, 334));
    EXPECT_EQ (view->productsPanel, juce::Rectangle<int> (778, 348, 348, 242));
    EXPECT_EQ (inView (input (0).on()), juce::Rectangle<int> (605, 47, 62, 20));
    EXPECT_EQ (inView (input (0).clock()), juce::Rectangle<int> (675, 47, 78, 20));
    EXPECT_EQ (inView (input (1).on()).getY(), 77);
    EXPECT_EQ (inView (*output (0).late), juce::Rectangle<int> (892, 47, 70, 20));
    EXPECT_EQ (view->getLocalArea (&view->outputList, output (0).area), juce::Rectangle<int> (790, 44, 100, 26));
}

TEST_F (RiverViewTest, TheKeysReadTheRigAtTheClickAndMakeOneStepEach)
{
    click (input (1).on()); // PADS on
    EXPECT_TRUE (portOn (engine->rig, "in", "PADS"));
    EXPECT_EQ (lastStep(), "MIDI IN PADS ON");

    click (input (1).clock()); // follow PADS instead of KEYS
    EXPECT_EQ (engine->rig[keys::follow].toString(), "PADS");
    EXPECT_EQ (lastStep(), "CLOCK: FOLLOW PADS");
    view->rebuild();
    EXPECT_FALSE (input (0).clock().getToggleState());
    EXPECT_TRUE (input (1).clock().getToggleState());

    click (input (1).clock()); // again: back to the rig's own clock
    EXPECT_EQ (engine->rig[keys::follow].toString(), "");
    EXPECT_EQ (lastStep(), "CLOCK: THE RIG'S OWN");

    // The key acts on the rig as it is, not as the key shows it: the follow moved elsewhere.
    engine->rig.setProperty (keys::follow, "KEYS", nullptr);
    click (input (0).clock()); // shown off, but KEYS is followed now: this returns to the own clock
    EXPECT_EQ (engine->rig[keys::follow].toString(), "");
    engine->rig.setProperty (keys::follow, "KEYS", nullptr);
    click (view->ownClock);
    EXPECT_EQ (engine->rig[keys::follow].toString(), "");

    click (output (1).on());
    EXPECT_TRUE (portOn (engine->rig, "out", "DRUMS"));
    EXPECT_EQ (lastStep(), "MIDI OUT DRUMS ON");
    EXPECT_EQ (stepCount(), 6);
    EXPECT_TRUE (said.isEmpty()); // the river's controls say nothing
}

TEST_F (RiverViewTest, ClockToAnOutputThatIsOffTurnsItOnInTheSameStep)
{
    click (output (1).clock());
    EXPECT_TRUE (portClock (engine->rig, "DRUMS"));
    EXPECT_TRUE (portOn (engine->rig, "out", "DRUMS"));
    EXPECT_EQ (steps(), juce::StringArray ({ "CLOCK TO DRUMS ON" }));

    click (output (1).clock());
    EXPECT_FALSE (portClock (engine->rig, "DRUMS"));
    EXPECT_TRUE (portOn (engine->rig, "out", "DRUMS")); // stopping the clock leaves it on
    EXPECT_EQ (lastStep(), "CLOCK TO DRUMS OFF");

    engine->undo.undo();
    engine->undo.undo();
    EXPECT_FALSE (portOn (engine->rig, "out", "DRUMS"));
    EXPECT_FALSE (portClock (engine->rig, "DRUMS"));
}

TEST_F (RiverViewTest, SlidersSendOnceAtTheEndOfADragAndAtOnceWhenTyped)
{
    for (const bool isLate : { true, false })
    {
        SCOPED_TRACE (isLate ? "LATE" : "LOOKAHEAD");
        auto& slider = isLate ? *output (0).late : view->lookahead;
        const auto read = [&] {
            return isLate ? portLate (engine->rig, "SYNTH") : props::lookahead.read (engine->rig);
        };
        const auto before = read();
        const auto steps0 = stepCount();

        pressOn (slider);
        dragOn (slider, 0.3f);
        dragOn (slider, 0.6f);
        EXPECT_NE (slider.getValue(), before);
        EXPECT_DOUBLE_EQ (read(), before); // nothing sent while the button is held
        EXPECT_EQ (stepCount(), steps0);

        releaseOn (slider);
        EXPECT_DOUBLE_EQ (read(), slider.getValue());
        EXPECT_EQ (stepCount(), steps0 + 1);
        EXPECT_TRUE (lastStep().startsWith (isLate ? "SYNTH LATE " : "LOOKAHEAD ")) << lastStep();

        // Typed into its box and let go with return: sent at once, a step of its own.
        auto* box = openBox (slider);
        ASSERT_NE (box, nullptr);
        typeInto (*box, isLate ? "40.5" : "17");
        EXPECT_EQ (stepCount(), steps0 + 1); // nothing yet while it is typed
        pressReturn (*box);
        EXPECT_DOUBLE_EQ (slider.getValue(), isLate ? 40.5 : 17.0);
        EXPECT_DOUBLE_EQ (read(), isLate ? 40.5 : 17.0);
        EXPECT_EQ (lastStep(), isLate ? "SYNTH LATE 40.5 ms" : "LOOKAHEAD 17 ms");
        EXPECT_EQ (stepCount(), steps0 + 2);

        // A notch of the wheel: the same, once per notch.
        wheel (slider);
        EXPECT_GT (slider.getValue(), isLate ? 40.5 : 17.0);
        EXPECT_DOUBLE_EQ (read(), slider.getValue());
        EXPECT_EQ (stepCount(), steps0 + 3);
    }

    // The sliders offer less than the engine takes: LATE 0 to 100 in halves, LOOKAHEAD whole ms.
    EXPECT_DOUBLE_EQ (output (0).late->getMaximum(), 100.0);
    EXPECT_DOUBLE_EQ (output (0).late->getInterval(), 0.5);
    EXPECT_DOUBLE_EQ (view->lookahead.getMaximum(), 100.0);
    EXPECT_DOUBLE_EQ (view->lookahead.getInterval(), 1.0);
    EXPECT_EQ (view->lookahead.getTextFromValue (17.0), "17 ms");
}

TEST_F (RiverViewTest, RowsAreMadeAgainOnlyWhenThePortsTheClockOrTheLookaheadChange)
{
    const auto made = view->rebuilds;
    const auto* keys = &input (0).on();

    // The tempo, written without undo while a clock is followed, and other rig changes: nothing.
    engine->rig.setProperty (keys::tempo, 121.3, nullptr);
    addField ("ZUNO RUMA", instrumentKind);
    view->timerCallback();
    EXPECT_EQ (view->rebuilds, made);
    EXPECT_EQ (&input (0).on(), keys);

    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "follow", [&] { engine->followClock ("PADS"); } },
        { "lookahead", [&] { engine->setLookahead (55.0); } },
        { "a port's entry", [&] { engine->setPortOn ("in", "KEYS", false); } },
        { "a new entry", [&] { engine->setPortLate ("DRUMS", 3.0); } },
        { "undoing it", [&] { engine->undo.undo(); } },
        { "a port plugged in",
          [&] {
              hub.inputList.add ("NEW");
              engine->portLists.read();
          } },
        { "a port gone",
          [&] {
              hub.outputList.remove (0);
              engine->portLists.read();
          } },
        { "a new rig", [&] { engine->loadRig (makeRig ("OTHER"), "RIG OTHER"); } },
    };
    for (const auto& c : cases)
    {
        const auto before = view->rebuilds;
        c.change();
        view->timerCallback();
        EXPECT_EQ (view->rebuilds, before + 1) << c.what;
    }
    EXPECT_EQ (view->inputRows.size(), 3u);
    EXPECT_EQ (view->outputRows.size(), 1u);
    EXPECT_FALSE (input (0).clock().getToggleState()); // the new rig follows nothing
}

TEST_F (RiverViewTest, ADragSurvivesAFollowedTempoAndAPortChangeWaitsForItsEnd)
{
    auto* late = output (0).late.get();
    pressOn (*late);
    dragOn (*late, 0.4f);
    const auto dragged = late->getValue();

    // Twice a second while following, the engine moves the tempo: the drag goes on.
    engine->rig.setProperty (keys::tempo, 123.4, nullptr);
    view->timerCallback();
    engine->rig.setProperty (keys::tempo, 123.9, nullptr);
    view->timerCallback();

    // A port plugged in mid-drag, and an undo that moves the lookahead: they wait for the release.
    hub.inputList.add ("NEW");
    engine->portLists.read();
    engine->setLookahead (80.0);
    view->timerCallback();
    ASSERT_EQ (output (0).late.get(), late);
    EXPECT_DOUBLE_EQ (view->lookahead.getValue(), 30.0);

    dragOn (*late, 0.5f);
    releaseOn (*late);
    EXPECT_GT (late->getValue(), dragged);
    EXPECT_DOUBLE_EQ (portLate (engine->rig, "SYNTH"), late->getValue());
    EXPECT_EQ (lastStep().upToFirstOccurrenceOf (" LATE", false, false), "SYNTH");

    view->timerCallback();
    EXPECT_EQ (view->inputRows.size(), 3u);
    EXPECT_DOUBLE_EQ (view->lookahead.getValue(), 80.0);

    // A key held down keeps its row too.
    hub.inputList.add ("MORE");
    engine->portLists.read();
    input (0).on().setState (juce::Button::buttonDown);
    view->timerCallback();
    EXPECT_EQ (view->inputRows.size(), 3u);
    input (0).on().setState (juce::Button::buttonNormal);
    view->timerCallback();
    EXPECT_EQ (view->inputRows.size(), 4u);
}

TEST_F (RiverViewTest, AValueBeingTypedIsKeptWhenTheRigChangesUnderIt)
{
    for (const bool isLate : { true, false })
    {
        SCOPED_TRACE (isLate ? "LATE" : "LOOKAHEAD");
        auto& slider = isLate ? *output (0).late : view->lookahead;
        auto* box = openBox (slider);
        ASSERT_NE (box, nullptr);
        const auto* label = dynamic_cast<juce::Label*> (box->getParentComponent());
        typeInto (*box, "4");

        // An undo, a file, a controller: the lookahead and the port change elsewhere meanwhile.
        const auto made = view->rebuilds;
        engine->setLookahead (isLate ? 66.0 : 80.0);
        engine->setPortLate ("SYNTH", isLate ? 7.0 : 9.0);
        view->timerCallback();
        ASSERT_EQ (view->rebuilds, made);
        ASSERT_EQ (label->getCurrentTextEditor(), box);
        EXPECT_EQ (box->getText(), "4");

        typeInto (*box, "2");
        pressReturn (*box);
        EXPECT_DOUBLE_EQ (isLate ? portLate (engine->rig, "SYNTH") : props::lookahead.read (engine->rig), 42.0);

        // Let go, the view shows the rig again at its next tick.
        view->timerCallback();
        EXPECT_EQ (view->rebuilds, made + 1);
        EXPECT_DOUBLE_EQ (view->lookahead.getValue(), props::lookahead.read (engine->rig));
        EXPECT_DOUBLE_EQ (output (0).late->getValue(), portLate (engine->rig, "SYNTH"));
    }
}

TEST_F (RiverViewTest, PortsPastTheirPanelScrollIntoView)
{
    for (int i = 1; i <= 30; ++i)
    {
        hub.inputList.add ("KEYS " + juce::String (i));
        hub.outputList.add ("SYNTH " + juce::String (i));
    }
    engine->portLists.read();
    view->timerCallback();
    ASSERT_EQ (view->inputRows.size(), 32u);

    for (auto* port : { &view->inputPort, &view->outputPort })
    {
        auto& rows = port == &view->inputPort ? view->inputRows : view->outputRows;
        auto& last = *rows.back();
        EXPECT_EQ (last.on().getHeight(), 20); // every row keeps its height
        EXPECT_TRUE (port->getVerticalScrollBar().isVisible());
        EXPECT_FALSE (port->getViewArea().contains (last.on().getBounds()));

        // The wheel brings the last one into its panel, above the panel's own controls.
        for (int i = 0; i < 100 && ! port->getViewArea().contains (last.clock().getBounds()); ++i)
            wheel (*port, -1.0f);
        EXPECT_TRUE (port->getViewArea().contains (last.clock().getBounds()));
        const auto panel = port == &view->inputPort ? view->midiInPanel : view->midiOutPanel;
        EXPECT_TRUE (panel.contains (inView (last.clock())));
        EXPECT_LT (
            inView (last.clock()).getBottom(),
            (port == &view->inputPort ? view->ownClock : static_cast<juce::Component&> (view->lookahead)).getY());
    }

    click (view->inputRows.back()->on());
    EXPECT_EQ (lastStep(), "MIDI IN KEYS 30 OFF");
}

TEST_F (RiverViewTest, SaysWhyNothingSoundsWhileTheDeviceHasNoOutput)
{
    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType (std::make_unique<FakeAudioDeviceType>());
    devices.setCurrentAudioDeviceType ("FAKE", true);
    auto setup = devices.getAudioDeviceSetup();
    setup.inputDeviceName = "IN";
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;

    ui::RiverView river (*engine, &devices, {}, {});
    river.setBounds (0, 0, 1128, 592);

    // The output device chosen, set to none, chosen again: the line comes and goes, under the selector.
    for (const auto* output : { "OUT", "", "OUT" })
    {
        SCOPED_TRACE (output);
        setup.outputDeviceName = output;
        ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
        pumpMessages(); // the device manager tells its listeners asynchronously
        const auto none = juce::String (output).isEmpty();
        EXPECT_EQ (river.unheard, none);
        EXPECT_EQ (river.unheardLineArea().isEmpty(), ! none);
        if (none)
        {
            for (const auto skin : { 0, 1 })
            {
                const juce::ScopedValueSetter<int> inSkin (currentSkin, skin);
                viewPicture (river, 1.0f, "river-unheard");
            }
            EXPECT_TRUE (river.interfacePanel.contains (river.unheardLineArea()));
            auto menus = 0; // the line is under the selector's menus (OUTPUT, INPUT, RATE, BUFFER)
            std::function<void (juce::Component&)> under = [&] (juce::Component& within) {
                for (auto* control : within.getChildren())
                {
                    if (auto* menu = dynamic_cast<juce::ComboBox*> (control); menu != nullptr && menu->isVisible())
                    {
                        ++menus;
                        EXPECT_LT (river.getLocalArea (menu, menu->getLocalBounds()).getBottom(),
                                   river.unheardLineArea().getY());
                    }
                    under (*control);
                }
            };
            under (*river.selector);
            EXPECT_EQ (menus, 4);
        }
    }
}

TEST_F (RiverViewTest, TheClockLineFollowsTheTempoWithoutARebuild)
{
    EXPECT_EQ (view->clockLine(), "CLOCK: FOLLOWING KEYS  |  120.0 BPM");
    engine->clock.tempo = 97.26;
    EXPECT_EQ (view->clockLine(), "CLOCK: FOLLOWING KEYS  |  97.3 BPM");
    engine->rig.setProperty (keys::follow, "", nullptr);
    EXPECT_EQ (view->clockLine(), "CLOCK: THE RIG'S OWN  |  97.3 BPM");
    EXPECT_EQ (view->clockLineArea(), juce::Rectangle<int> (434, 528, 318, 14));
}

// LOOK FOR ZUNO PRODUCTS AGAIN scans and makes the rows again; like every control of the river
// it posts no status line. The key rests while the scan is under way.
TEST_F (RiverViewTest, LookAgainScansAndSaysNothing)
{
    click (view->rescanKey);
    EXPECT_FALSE (view->rescanKey.isEnabled());
    click (view->rescanKey); // a second click while it waits starts nothing more

    // The scan finds a new product.
    view->rescan = [this] {
        ++rescans;
        maker.add (instrument ("ZUNO NOVA"));
    };
    const auto made = view->rebuilds;
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (rescans == 0 && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::Thread::sleep (10);
        pumpMessages();
    }
    EXPECT_EQ (rescans, 1);
    EXPECT_EQ (view->rebuilds, made + 1);
    EXPECT_TRUE (view->rescanKey.isEnabled());

    // Without a way to scan, the key only makes the rows again.
    view->rescan = nullptr;
    click (view->rescanKey);
    EXPECT_EQ (view->rebuilds, made + 2);
    EXPECT_EQ (said, juce::StringArray()) << said.joinIntoString (" / ");
}
} // namespace

namespace
{
// The river as it is painted, in both skins at half, full and seven-quarter size. With
// ZUNO_SNAPSHOTS naming a folder the pictures are kept there to be looked at.
class RiverViewLook : public RiverViewTest
{
protected:
    void SetUp() override { look.makeDefault(); }
    void TearDown() override { currentSkin = 1; }

    LookAndFeel look;
};

// Pictures to look at: the river with more ports than its panels hold.
TEST_F (RiverViewLook, PicturesOfManyPorts)
{
    for (int i = 1; i <= 30; ++i)
    {
        hub.inputList.add ("KEYS " + juce::String (i));
        hub.outputList.add ("SYNTH " + juce::String (i));
    }
    engine->portLists.read();
    for (const auto skin : { 1, 0 })
    {
        currentSkin = skin;
        look.applySkin();
        view->rebuild();
        for (const auto scale : { 0.5f, 1.0f, 1.75f })
            viewPicture (*view, scale, "river-many-ports");
    }
}

TEST_F (RiverViewLook, LampsGlowGoldWhenOnInBothSkins)
{
    for (const auto* name : { "ZUNO CORRIENTE", "ZUNO PIEDRA", "ZUNO LLUVIA" })
        maker.add (effect (name));
    for (const auto skin : { 1, 0 })
    {
        currentSkin = skin;
        look.applySkin();
        view->rebuild(); // the lamps take the skin's gold when they are made
        const auto& p = palette();
        for (const auto scale : { 0.5f, 1.0f, 1.75f })
        {
            const auto image = viewPicture (*view, scale, "river");
            if (scale != 1.0f)
                continue;

            const auto lamp = [&] (juce::Button& key) {
                const auto at = inView (key);
                return image.getPixelAt (at.getX() + 7, at.getCentreY());
            };
            const auto well = p.colours[Palette::well];
            const auto lift = [] (juce::uint8 c) { return (juce::uint8) (255.0f - (255.0f - (float) c) / 1.2f); };
            EXPECT_EQ (lamp (input (0).on()), p.colours[Palette::gold]) << skin;
            EXPECT_EQ (lamp (input (1).on()),
                       juce::Colour (lift (well.getRed()), lift (well.getGreen()), lift (well.getBlue())))
                << skin;
            EXPECT_EQ (lamp (output (0).clock()), p.colours[Palette::gold]) << skin;
        }
    }
}
} // namespace

namespace
{
// A value typed into the LOOKAHEAD box, or a LATE box, and another rig comes in: the box closes
// with nothing sent, and the river shows the rig that came in just as a river opened on it does,
// in both skins at half, full and seven-quarter size.
TEST_F (RiverViewLook, ABoxTypedIntoClosesWhenAnotherRigComesInAndShowsThatRig)
{
    const auto first = engine->rig.createCopy();
    auto other = first.createCopy();
    other.setProperty (keys::name, "OTHER", nullptr).setProperty (keys::lookahead, 45.0, nullptr);
    findOrAddPort (other.getChildWithName (keys::PORTS), "out", "SYNTH", nullptr)
        .setProperty (keys::late, 20.0, nullptr);

    for (const auto skin : { 1, 0 })
    {
        currentSkin = skin;
        look.applySkin();
        view->sendLookAndFeelChange(); // as the window tells what it holds
        for (const bool isLate : { false, true })
        {
            SCOPED_TRACE (juce::String (isLate ? "LATE" : "LOOKAHEAD") + " skin " + juce::String (skin));
            engine->loadRig (first, "FIRST");
            view->rebuild();
            juce::Component::SafePointer<juce::TextEditor> box (openBox (isLate ? *output (0).late : view->lookahead));
            ASSERT_NE (box, nullptr);
            typeInto (*box, "55");
            const auto name = juce::String ("river-typed-") + (isLate ? "late" : "lookahead");
            for (const auto scale : { 0.5f, 1.0f, 1.75f })
                viewPicture (*view, scale, name + "-open");

            engine->loadRig (other, "OTHER");
            EXPECT_EQ (box, nullptr);
            view->timerCallback();
            EXPECT_DOUBLE_EQ (props::lookahead.read (engine->rig), 45.0);
            EXPECT_DOUBLE_EQ (portLate (engine->rig, "SYNTH"), 20.0);

            ui::RiverView opened (*engine, nullptr, {}, {});
            opened.setBounds (view->getBounds());
            for (const auto scale : { 0.5f, 1.0f, 1.75f })
                EXPECT_TRUE (samePicture (viewPicture (*view, scale, name + "-closed"),
                                          viewPicture (opened, scale, "river-opened")))
                    << scale;
        }
    }
}
} // namespace

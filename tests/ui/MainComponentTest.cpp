#include "engine/EngineFixture.h"
#include "support/TakeRecording.h"
#include "support/ViewPicture.h"
#include "model/Folders.h"
#include "model/RigFile.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/ProductHome.h"
#include "ui/look/Palette.h"
#include "ui/main/MainComponent.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
class MainComponentTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        currentSkin = 1;
        folder.deleteRecursively();
    }

    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
};

TEST_F (MainComponentTest, DrawsTheDesignWholeAndCentredAtAnySize)
{
    MainComponent main (*engine, {});
    EXPECT_EQ (main.getWidth(), 1180);
    EXPECT_EQ (main.getHeight(), 720);

    struct Case
    {
        int w, h;
        juce::Rectangle<float> shown;
    };
    const Case cases[] = {
        { 1180, 720, { 0, 0, 1180, 720 } },
        { 590, 720, { 0, 180, 590, 360 } },   // bands above and below
        { 2360, 720, { 590, 0, 1180, 720 } }, // bands left and right
        { 1770, 1080, { 0, 0, 1770, 1080 } }, // 150 %
    };
    for (const auto& c : cases)
    {
        main.setSize (c.w, c.h);
        const auto shown = main.content.getLocalBounds().toFloat().transformedBy (main.content.getTransform());
        EXPECT_NEAR (shown.getX(), c.shown.getX(), 0.01f) << c.w << " x " << c.h;
        EXPECT_NEAR (shown.getY(), c.shown.getY(), 0.01f) << c.w << " x " << c.h;
        EXPECT_NEAR (shown.getWidth(), c.shown.getWidth(), 0.01f) << c.w << " x " << c.h;
        EXPECT_NEAR (shown.getHeight(), c.shown.getHeight(), 0.01f) << c.w << " x " << c.h;
    }
}

TEST_F (MainComponentTest, StatusLinesComeFromTheEngineAndGoAfterSixSecondsUnlessALearnWaits)
{
    {
        MainComponent main (*engine, {});
        ASSERT_TRUE (engine->onStatus);
        engine->onStatus ("SCENE 1  |  STORED");
        EXPECT_EQ (main.statusText, "SCENE 1  |  STORED");

        main.timerCallback();
        EXPECT_EQ (main.statusText, "SCENE 1  |  STORED"); // just set

        main.statusTime = juce::Time::getMillisecondCounter() - 6001;
        engine->controllers.learn ("play");
        main.timerCallback();
        EXPECT_EQ (main.statusText, "SCENE 1  |  STORED"); // a learn waits: it stays

        engine->controllers.cancelLearn();
        main.timerCallback();
        EXPECT_TRUE (main.statusText.isEmpty());

        main.setStatus ("AGAIN");
        main.statusTime = juce::Time::getMillisecondCounter() - 5900;
        main.timerCallback();
        EXPECT_EQ (main.statusText, "AGAIN");
    }
    EXPECT_FALSE (engine->onStatus); // the main component is gone: nobody to tell
}

TEST_F (MainComponentTest, TheSkinComesFromTheSettingsOnlyZeroSelectsTheFirst)
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (folder.getChildFile ("settings.xml"), options);

    struct Case
    {
        juce::var stored; // void: absent
        int skin;
    };
    const Case cases[] = { { juce::var(), 1 }, { 0, 0 }, { 1, 1 }, { 2, 1 }, { -1, 1 } };
    for (const auto& c : cases)
    {
        currentSkin = 0;
        settings.removeValue ("skin");
        if (! c.stored.isVoid())
            settings.setValue ("skin", c.stored);
        MainComponent::Hooks hooks;
        hooks.settings = &settings;
        MainComponent main (*engine, hooks);
        EXPECT_EQ (currentSkin, c.skin) << c.stored.toString();
    }
    EXPECT_EQ (palette().colours[Palette::page], juce::Colour (0xff0b100f));
    currentSkin = 0;
    EXPECT_EQ (palette().colours[Palette::page], juce::Colour (0xff1a1917));

    // Without settings the skin is left as it is.
    MainComponent main (*engine, {});
    EXPECT_EQ (currentSkin, 0);
}

TEST_F (MainComponentTest, OpeningARigFileSaysHowItWent)
{
    MainComponent main (*engine, {});
    auto rig = makeRig ("Night Water");
    const auto good = folder.getChildFile ("night water.brenola");
    ASSERT_TRUE (RigFile::write (rig, good));

    main.openRigFile (good);
    EXPECT_EQ (main.statusText, "RIG  |  NIGHT WATER  |  OPENED (UNDO TAKES IT BACK)");
    EXPECT_EQ (engine->rig[keys::name].toString(), "Night Water");
    EXPECT_TRUE (engine->undo.canUndo());

    const auto bad = folder.getChildFile ("Broken.brenola");
    bad.replaceWithText ("<NOT/>");
    main.openRigFile (bad);
    EXPECT_EQ (main.statusText, "RIG  |  Broken.brenola  |  NOT A RIG FILE");
    EXPECT_EQ (engine->rig[keys::name].toString(), "Night Water");
}

TEST_F (MainComponentTest, TheBarCounterAndTheRecKeyReadTheClockAndTheTake)
{
    const std::pair<double, const char*> bars[] {
        { 0.0, "BAR 1.1" }, { 3.99, "BAR 1.4" }, { 9.5, "BAR 3.2" }, { 400.0, "BAR 101.1" }
    };
    for (const auto& [beats, text] : bars)
        EXPECT_EQ (MainComponent::barText (beats), text) << beats;

    struct Take
    {
        Takes::State state;
        juce::int64 samples;
        double rate, tempo;
        const char* text;
    };
    using State = Takes::State;
    const Take takes[] {
        { State::recording, 48000, 48000.0, 120.0, "0.5" }, { State::recording, 96000, 48000.0, 120.0, "1.0" },
        { State::ending, 96000, 96000.0, 120.0, "0.5" },    { State::recording, 1000, 0.0, 120.0, "500.0" },
        { State::armed, 96000, 48000.0, 120.0, "" },        { State::idle, 0, 48000.0, 120.0, "" }
    };
    for (const auto& t : takes)
        EXPECT_EQ (MainComponent::takeLengthText (t.state, t.samples, t.rate, t.tempo), t.text) << t.text;
}

TEST_F (MainComponentTest, TheHeadersTimerRunsOnlyWhileSomethingMoves)
{
    MainComponent main (*engine, {});
    EXPECT_FALSE (main.isTimerRunning()); // a still rig: nothing ticks

    ProductHome home { ProductHome::Start::empty };
    const auto expire = [&] {
        main.statusTime = juce::Time::getMillisecondCounter() - MainComponent::statusLifeMs - 1;
    };
    struct Case
    {
        const char* what;
        std::function<void()> start, end;
    };
    const Case cases[] {
        { "a status line, until it goes", [&] { main.setStatus ("SAVED"); }, expire },
        { "the transport, announced by the engine's tick",
          [&] {
              engine->clock.playing = true;
              engine->timerCallback();
          },
          [&] {
              engine->clock.playing = false;
              engine->timerCallback();
          } },
        { "an armed take", [&] { engine->takes.start (takesFolder().getChildFile ("A")); },
          [&] { engine->takes.cancel(); } },
        { "a PLAY that waits for the audio, asked by a controller",
          [&] {
              engine->clock.togglePlay();
              engine->timerCallback();
          },
          [&] {
              engine->clock.togglePlay();
              engine->timerCallback();
          } },
    };
    for (const auto& c : cases)
    {
        c.start();
        EXPECT_TRUE (main.isTimerRunning()) << c.what;
        c.end();
        main.statusText.clear(); // a line the case left behind (REC CANCELLED)
        main.timerCallback();
        EXPECT_FALSE (main.isTimerRunning()) << c.what;
    }

    // A learn waiting, a roll and an undo show at once, with no timer.
    engine->controllers.learn ("play");
    EXPECT_TRUE (main.midiKey.getToggleState());
    engine->controllers.cancelLearn();
    EXPECT_FALSE (main.midiKey.getToggleState());
    // A learn that another rig ends goes out the same way.
    engine->controllers.learn ("play");
    engine->loadRig (makeRig ("OTHER"), "OTHER");
    EXPECT_FALSE (main.midiKey.getToggleState());
    main.statusText.clear();
    main.timerCallback();
    EXPECT_FALSE (main.isTimerRunning());
}

TEST_F (MainComponentTest, TheTimerKeepsTheKeysInStepWithTheEngine)
{
    MainComponent main (*engine, {});
    main.timerCallback();
    EXPECT_EQ (main.playKey.getButtonText(), "PLAY");
    EXPECT_FALSE (main.undoKey.isEnabled());
    EXPECT_FALSE (main.redoKey.isEnabled());

    ProductHome home { ProductHome::Start::empty };
    prepare (48000.0, 480);
    recordTake (*engine, takesFolder().getChildFile ("T"), 700); // 7 s at 48 kHz
    ASSERT_EQ (engine->takes.state(), Takes::State::recording);
    engine->clock.playing = true;
    engine->setTempo (120.0);
    engine->setTempo (96.0);
    engine->clock.tempo = 120.0;
    engine->controllers.learn ("play");
    main.timerCallback();
    EXPECT_EQ (main.playKey.getButtonText(), "STOP");
    EXPECT_TRUE (main.playKey.getToggleState());
    EXPECT_EQ (main.recKey.getButtonText(), "3.5");
    EXPECT_TRUE (main.recKey.getToggleState());
    EXPECT_TRUE (main.undoKey.isEnabled());
    EXPECT_TRUE (main.midiKey.getToggleState());
    EXPECT_EQ (main.midiKey.getTooltip(), "MIDI LEARN IS WAITING: click (or ESC) to cancel");

    // Armed: it blinks on the 400 ms beat and reads REC.
    engine->takes.end();
    engine->takes.start (takesFolder().getChildFile ("U"));
    std::set<bool> lit;
    for (int i = 0; i < 12; ++i)
    {
        main.timerCallback();
        EXPECT_EQ (main.recKey.getButtonText(), "REC");
        lit.insert (main.recKey.getToggleState());
        juce::Thread::sleep (70);
    }
    EXPECT_EQ (lit.size(), 2u);
    engine->takes.cancel();
    engine->controllers.cancelLearn();
}

// SPACE while no audio runs: a PLAY waits for it, the PLAY key blinking as an armed take does and
// the status line saying so for as long as it waits, and a press takes it back. When the audio
// comes, the rig plays (and a take armed meanwhile records) only when the last press asked it to.
TEST_F (MainComponentTest, SpaceWithoutAudioIsAToggleThatWaitsForTheAudio)
{
    ProductHome home { ProductHome::Start::empty };
    const juce::KeyPress space (juce::KeyPress::spaceKey, 0, 0);
    // The PLAY key's text and whether it was seen lit, dark or both over a second.
    const auto playKeyOverASecond = [] (MainComponent& main) {
        std::set<bool> lit;
        for (int i = 0; i < 10; ++i)
        {
            main.timerCallback();
            EXPECT_EQ (main.playKey.getButtonText(), "PLAY");
            lit.insert (main.playKey.getToggleState());
            juce::Thread::sleep (70);
        }
        return lit;
    };
    for (int presses = 0; presses <= 4; ++presses)
    {
        SCOPED_TRACE (juce::String (presses) + " presses");
        engine = std::make_unique<Engine> (maker, hub);
        MainComponent main (*engine, {});
        engine->takes.start (takesFolder().getChildFile ("T" + juce::String (presses)));
        main.setStatus ({});
        for (int p = 1; p <= presses; ++p)
        {
            EXPECT_TRUE (main.keyPressed (space));
            engine->timerCallback(); // ticks of the engine without audio leave a waiting PLAY alone
            EXPECT_EQ (engine->clock.playWaits(), p % 2 == 1);
            EXPECT_EQ (main.statusText, p % 2 == 1 ? "PLAY  |  WAITS FOR THE AUDIO  |  PRESS AGAIN TO TAKE IT BACK"
                                                   : "PLAY  |  TAKEN BACK: THE RIG STAYS STOPPED");
        }
        const auto waits = presses % 2 == 1;
        const std::set<bool> blinking { false, true }, dark { false };
        EXPECT_EQ (playKeyOverASecond (main), waits ? blinking : dark);
        main.statusTime = juce::Time::getMillisecondCounter() - MainComponent::statusLifeMs - 1;
        main.timerCallback();
        EXPECT_EQ (main.statusText.isNotEmpty(), waits) << "the line stays while the PLAY waits";
        EXPECT_EQ (main.isTimerRunning(), waits || engine->takes.state() != Takes::State::idle);

        prepare(); // the audio is back
        render (4);
        engine->timerCallback();
        EXPECT_EQ (engine->clock.playing.load(), waits);
        EXPECT_EQ (engine->takes.state(), waits ? Takes::State::recording : Takes::State::armed);
        EXPECT_LT (engine->clock.position.load(), 0.2); // from bar 1
        main.timerCallback();
        EXPECT_EQ (main.playKey.getToggleState(), waits);
        EXPECT_EQ (main.playKey.getButtonText(), waits ? "STOP" : "PLAY");
        EXPECT_FALSE (engine->clock.playWaits());
        engine->takes.end();
        engine->releaseResources();
    }

    // The PLAY key takes back what SPACE asked, and the other way round.
    MainComponent main (*engine, {});
    main.keyPressed (space);
    main.playKey.onClick();
    EXPECT_FALSE (engine->clock.playWaits());
    main.playKey.onClick();
    EXPECT_TRUE (engine->clock.playWaits());
    main.keyPressed (space);
    EXPECT_FALSE (engine->clock.playWaits());
    EXPECT_EQ (engine->clock.startAt.load(), -1.0); // nor does it move to bar 1 when the audio comes
}

// A waiting PLAY in both skins at 50, 100 and 175 %: dark, it is the PLAY key of a rig that
// stands; lit, it is lit as a playing key is but reads PLAY; the status line says why.
TEST_F (MainComponentTest, AWaitingPlayBlinksInBothSkinsAtEverySize)
{
    const juce::Rectangle<int> header { 0, 0, 1180, 66 }; // the keys and the status line
    for (const auto skin : { 1, 0 })
    {
        MainComponent main (*engine, {});
        main.setSkin (skin);
        const auto key = main.playKey.getBounds();
        const auto scaled = [] (juce::Rectangle<int> r, float scale) { return (r.toFloat() * scale).toNearestInt(); };
        for (const auto scale : { 0.5f, 1.0f, 1.75f })
        {
            SCOPED_TRACE (juce::String (skin) + " at " + juce::String (scale));
            main.setStatus ({});
            main.timerCallback();
            const auto standing = areaPicture (main.content, header, scale, "header-standing");
            engine->clock.togglePlay();
            main.timerCallback();
            main.playKey.setToggleState (false, juce::dontSendNotification);
            const auto dark = areaPicture (main.content, header, scale, "header-play-waits-dark");
            main.playKey.setToggleState (true, juce::dontSendNotification);
            const auto lit = areaPicture (main.content, header, scale, "header-play-waits-lit");
            EXPECT_EQ (main.playKey.getButtonText(), "PLAY");
            EXPECT_EQ (main.statusText, MainComponent::playWaitsLine);

            const auto keyArea = scaled (key, scale);
            EXPECT_TRUE (samePicture (dark.getClippedImage (keyArea), standing.getClippedImage (keyArea)));
            const auto fill = palette().colours[Palette::mainText].withAlpha ((juce::uint8) 0xd9);
            EXPECT_GT (pixelsNear (lit, palette().colours[Palette::page].overlaidWith (fill), 40, keyArea),
                       keyArea.getWidth() * keyArea.getHeight() / 2);
            // The line is there, within the status band.
            const auto band = scaled ({ 200, 44, 780, 22 }, scale);
            EXPECT_FALSE (samePicture (dark.getClippedImage (band), standing.getClippedImage (band)));
            engine->clock.togglePlay();
        }
    }
    currentSkin = 1;
}

TEST_F (MainComponentTest, TheHeaderShowsTheRigsNameAndTempoAndWhetherAClockIsFollowed)
{
    MainComponent main (*engine, {});
    engine->rig.setProperty (keys::name, "night water", nullptr);
    engine->rig.setProperty (keys::tempo, 87.5, nullptr);
    EXPECT_EQ (main.rigKey.getButtonText(), "RIG:  NIGHT WATER");
    EXPECT_EQ (main.tempo.value, 87.5);
    EXPECT_TRUE (main.tempo.isEnabled());

    engine->rig.setProperty (keys::follow, "Port 1", nullptr);
    EXPECT_FALSE (main.tempo.isEnabled());
    EXPECT_EQ (main.tempo.getTooltip(),
               "TEMPO: following Port 1's clock (THE RIVER > THE RIG'S OWN CLOCK takes it back)");
    engine->rig.setProperty (keys::follow, "", nullptr);
    EXPECT_TRUE (main.tempo.isEnabled());
    EXPECT_TRUE (main.tempo.getTooltip().startsWith ("TEMPO for the whole rig"));

    // A drag under way keeps its own value.
    main.tempo.dragging = true;
    engine->rig.setProperty (keys::tempo, 140.0, nullptr);
    EXPECT_EQ (main.tempo.value, 87.5);
    main.tempo.dragging = false;
}

// Stands in for the cached picture of a component, to hear which of its areas are asked to paint
// again (a child's repaint reaches its parent's as an area of the parent).
class RepaintLog : public juce::CachedComponentImage
{
public:
    explicit RepaintLog (juce::Component& c) : component (c) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return invalidate (component.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        asked.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::Component& component;
    juce::RectangleList<int> asked;
};

// The areas of a component asked to paint again while an action runs.
juce::RectangleList<int> repaintsDuring (juce::Component& c, const std::function<void()>& action)
{
    auto* log = new RepaintLog (c);
    c.setCachedComponentImage (log); // owned by the component from here
    log->asked.clear();              // what setting it asked for
    action();
    auto asked = log->asked;
    c.setCachedComponentImage (nullptr);
    return asked;
}

// What the header shows changes on the screen as soon as it changes in the engine, with the
// transport stopped and the pointer nowhere near: the tempo's colour when the rig starts or stops
// following a clock (and when that is undone), and the bar counter when a followed clock's song
// position moves the stopped transport.
TEST_F (MainComponentTest, TheHeaderPaintsAgainWhatChangesWhileTheTransportStands)
{
    hub.inputList = { "Clock" };
    prepare();
    MainComponent main (*engine, {});
    const auto& p = palette();
    const auto tempoArea = main.tempo.getBounds();

    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool following;
    };
    const Case cases[] {
        { "following a clock", [&] { engine->followClock ("Clock"); }, true },
        { "the rig's own clock again", [&] { engine->followClock ({}); }, false },
        { "undoing that", [&] { engine->undo.undo(); }, true },
        { "and redoing it", [&] { engine->undo.redo(); }, false },
    };
    for (const auto& c : cases)
    {
        const auto asked = repaintsDuring (main.content, c.change);
        ASSERT_EQ (main.tempo.isEnabled(), ! c.following) << c.what;
        EXPECT_TRUE (asked.containsRectangle (tempoArea)) << c.what << ": the tempo was not painted again";
        const auto shown = main.content.createComponentSnapshot (tempoArea, true, 1.0f);
        const auto gold = pixelsNear (shown, p.colours[Palette::gold], 12);
        const auto white = pixelsNear (shown, p.colours[Palette::mainText], 12);
        EXPECT_EQ (gold > 10, c.following) << c.what << ": " << gold << " gold pixels";
        EXPECT_EQ (white > 10, ! c.following) << c.what << ": " << white << " main text pixels";
    }

    // A song position of the followed clock moves the stopped transport to bar 5: the engine's
    // tick says so, and the counter is painted again without the header's timer.
    engine->followClock ("Clock");
    render();
    engine->timerCallback();
    main.timerCallback();
    ASSERT_FALSE (main.isTimerRunning());
    const auto left = main.recKey.getRight() + 14; // the counter, clear of the icon keys
    const juce::Rectangle<int> counter { left, 16, juce::jmin (110, MainComponent::iconKeysLeft - 6 - left), 24 };
    const auto before = main.content.createComponentSnapshot (counter, true, 1.0f);
    ASSERT_TRUE (hub.deliver ("Clock", juce::MidiMessage::songPositionPointer (64))); // 16 beats
    render();
    ASSERT_FALSE (engine->clock.playing.load());
    ASSERT_EQ (MainComponent::barText (engine->clock.position.load()), "BAR 5.1");
    const auto asked = repaintsDuring (main.content, [&] { engine->timerCallback(); });
    EXPECT_TRUE (asked.containsRectangle (counter)) << "the counter was not painted again";
    const auto after = main.content.createComponentSnapshot (counter, true, 1.0f);
    EXPECT_FALSE (samePicture (after, before)) << "BAR 5.1 looks like BAR 1.1";
    EXPECT_FALSE (main.isTimerRunning());

    // While it plays, the header's own timer moves the counter: the engine's tick says nothing of
    // the position.
    int told = 0;
    const auto listening = engine->transport.listen ([&] { ++told; });
    engine->clock.command = 1;
    render();
    engine->timerCallback();
    EXPECT_EQ (told, 1); // started
    for (int i = 0; i < 5; ++i)
    {
        render (4);
        engine->timerCallback();
    }
    EXPECT_EQ (told, 1);
    engine->clock.command = 0;
    render();
    engine->timerCallback();
    EXPECT_EQ (told, 2); // stopped
}

TEST_F (MainComponentTest, KeyboardCommands)
{
    MainComponent main (*engine, {});
    using K = juce::KeyPress;
    const auto cmd = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier,
               alt = juce::ModifierKeys::altModifier;

    // The views, also when SHIFT turned the digit into punctuation.
    const std::pair<K, int> views[] { { K ('2', cmd, 0), 1 },         { K ('4', cmd, 0), 3 },
                                      { K ('1', cmd, 0), 0 },         { K ('@', cmd | shift, 0), 1 },
                                      { K ('#', cmd | shift, 0), 2 }, { K ('3', cmd | alt, 0), 2 } };
    for (const auto& [key, view] : views)
    {
        EXPECT_TRUE (main.keyPressed (key)) << key.getTextDescription();
        EXPECT_EQ (main.view, view) << key.getTextDescription();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (main.tabs[(size_t) i].getToggleState(), i == view);
    }
    EXPECT_FALSE (main.keyPressed (K ('2', 0, 0)));

    // Space starts from beat 0 and stops; with SHIFT it is not ours.
    engine->clock.startAt = -1.0;
    EXPECT_TRUE (main.keyPressed (K (K::spaceKey, 0, 0)));
    EXPECT_EQ (engine->clock.command.load(), 1);
    EXPECT_EQ (engine->clock.startAt.load(), 0.0);
    EXPECT_FALSE (main.keyPressed (K (K::spaceKey, shift, 0)));

    // Undo and redo click their keys, which say what they did; lower case as X11 sends it.
    engine->setTempo (100.0);
    main.timerCallback();
    EXPECT_TRUE (main.keyPressed (K ('z', cmd, 0)));
    pumpMessages();
    EXPECT_EQ ((double) engine->rig[keys::tempo], 120.0);
    EXPECT_EQ (main.statusText, "UNDO  |  TEMPO");
    main.timerCallback();
    EXPECT_TRUE (main.keyPressed (K ('Z', cmd | shift, 0)));
    pumpMessages();
    EXPECT_EQ ((double) engine->rig[keys::tempo], 100.0);
    EXPECT_EQ (main.statusText, "REDO  |  TEMPO");
    main.timerCallback();
    EXPECT_TRUE (main.keyPressed (K ('y', cmd, 0))); // nothing to redo: the key is disabled
    pumpMessages();
    EXPECT_EQ ((double) engine->rig[keys::tempo], 100.0);
    EXPECT_FALSE (main.keyPressed (K ('z', cmd | alt, 0)));
}

TEST_F (MainComponentTest, EscapeClosesThePageThenCancelsALearn)
{
    MainComponent main (*engine, {});
    engine->controllers.learn ("tempo");
    main.thanksPage.showOver (main.content);
    ASSERT_TRUE (main.thanksPage.isVisible());

    const juce::KeyPress escape (juce::KeyPress::escapeKey, 0, 0);
    EXPECT_TRUE (main.keyPressed (escape));
    EXPECT_FALSE (main.thanksPage.isVisible());
    EXPECT_EQ (engine->controllers.learning(), "tempo");

    EXPECT_TRUE (main.keyPressed (escape));
    EXPECT_TRUE (engine->controllers.learning().isEmpty());
    EXPECT_EQ (main.statusText, "MIDI LEARN  |  CANCELLED");

    EXPECT_TRUE (main.keyPressed (escape)); // nothing left to close: still ours
    EXPECT_FALSE (main.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
}

TEST_F (MainComponentTest, RecStartsCancelsAndEndsATakeAsTheControllerDoes)
{
    ProductHome home { ProductHome::Start::empty };
    prepare();
    MainComponent main (*engine, {});
    engine->rig.setProperty (keys::name, "  night water ", nullptr);

    main.recKey.onClick();
    EXPECT_EQ (engine->takes.state(), Takes::State::armed);
    const auto folders = takesFolder().findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (folders.size(), 1);
    EXPECT_TRUE (folders[0].getFileName().startsWith ("NIGHT WATER 2"));
    EXPECT_EQ (main.statusText, "REC  |  ARMED  |  PRESS PLAY: THE TAKE STARTS ON BAR 1");

    main.recKey.onClick();
    EXPECT_EQ (engine->takes.state(), Takes::State::idle);
    EXPECT_EQ (main.statusText, "REC  |  CANCELLED");

    // Recording: a press asks it to end on the next bar line, and says so.
    recordTake (*engine, takesFolder().getChildFile ("T"));
    ASSERT_EQ (engine->takes.state(), Takes::State::recording);
    main.recKey.onClick();
    EXPECT_EQ (engine->takes.state(), Takes::State::ending);
    EXPECT_EQ (main.statusText, "REC  |  ENDS ON THE NEXT BAR LINE");

    // Already ending: nothing happens and nothing is said.
    main.setStatus ({});
    main.recKey.onClick();
    EXPECT_EQ (engine->takes.state(), Takes::State::ending);
    EXPECT_TRUE (main.statusText.isEmpty());
    engine->takes.end();
}

// Where the header's keys lie, as the component places them.
std::vector<juce::Rectangle<int>> headerBounds (MainComponent& main)
{
    std::vector<juce::Rectangle<int>> bounds;
    for (auto* c : std::initializer_list<juce::Component*> {
             &main.thanksSpot, &main.rigKey, &main.saveKey, &main.addKey, &main.tempo, &main.playKey, &main.recKey,
             &main.randomKey, &main.undoKey, &main.redoKey, &main.historyKey, &main.resetKey, &main.midiKey,
             &main.skinKey, &main.tabs[0], &main.tabs[3] })
        bounds.push_back (c->getBounds());
    return bounds;
}

TEST_F (MainComponentTest, TheHeaderIsLaidOutForTheSkinInForceAfterASwitchAndWithADockOpen)
{
    struct Laid
    {
        std::vector<juce::Rectangle<int>> bounds;
        float logo; // the width of the logo's two words with the gap between them
    };
    auto fresh = [&] (int skin) {
        currentSkin = skin;
        MainComponent main (*engine, {});
        const auto font = displayFont (24.0f);
        return Laid { headerBounds (main),
                      glyphWidth (font, "ZUNO") + 0.45f * font.getHeight() + glyphWidth (font, "BRENOLA") };
    };
    const Laid skins[] { fresh (0), fresh (1) };

    for (const auto skin : { 0, 1 })
    {
        const auto& laid = skins[skin];
        const auto rig = laid.bounds[1];
        EXPECT_EQ (rig.getX(), (int) laid.logo + 44) << skin;
        EXPECT_GE ((float) rig.getX(), 22.0f + laid.logo + 16.0f) << skin << ": the RIG key covers the logo";
        EXPECT_EQ (laid.bounds[0], juce::Rectangle<int> (18, 12, (int) laid.logo + 8, 32)) << skin;
        EXPECT_EQ (laid.bounds[7], juce::Rectangle<int> (938, 15, 28, 28)) << skin;
        EXPECT_EQ (laid.bounds[13], juce::Rectangle<int> (1130, 15, 28, 28)) << skin;
        EXPECT_LE (laid.bounds[6].getRight() + 14, MainComponent::iconKeysLeft) << skin;
    }
    EXPECT_NE (skins[0].bounds[1], skins[1].bounds[1]); // the two faces differ in width

    // The SKIN menu's switch, both ways, and a dock opening afterwards, move nothing away from
    // where a fresh start in that skin puts it.
    currentSkin = 1;
    MainComponent main (*engine, {});
    for (const auto skin : { 0, 1, 0 })
    {
        main.chooseFromSkinMenu (skin == 1 ? 1 : 2);
        ASSERT_EQ (currentSkin, skin);
        EXPECT_EQ (headerBounds (main), skins[skin].bounds) << "after switching to skin " << skin;
        main.toggleRandom();
        EXPECT_EQ (headerBounds (main), skins[skin].bounds) << "with a dock open in skin " << skin;
        main.toggleRandom();
    }
    main.setSize (590, 360); // another size lays out the same design
    EXPECT_EQ (headerBounds (main), skins[0].bounds);
}

TEST_F (MainComponentTest, ARightClickOnAHeaderKeyDoesNothing)
{
    MainComponent main (*engine, {});
    engine->setTempo (100.0);
    main.timerCallback(); // UNDO enabled

    std::vector<std::pair<juce::Button*, const char*>> keys {
        { &main.rigKey, "RIG" },         { &main.saveKey, "SAVE" },      { &main.addKey, "ADD" },
        { &main.randomKey, "RANDOM" },   { &main.undoKey, "UNDO" },      { &main.redoKey, "REDO" },
        { &main.historyKey, "HISTORY" }, { &main.resetKey, "RESET" },    { &main.midiKey, "MIDI" },
        { &main.skinKey, "SKIN" },       { &main.tabs[1], "GATES TAB" }, { &main.tabs[3], "MIXER TAB" },
    };
    for (auto& [key, name] : keys)
    {
        int clicks = 0;
        key->onClick = [&clicks] { ++clicks; };
        key->setEnabled (true);
        const auto centre = key->getLocalBounds().getCentre().toFloat();
        for (const auto& buttons : { rightButton, leftButton })
        {
            juce::Component& target = *key; // a Button's mouse handlers are its own business
            target.mouseDown (mouseAt (*key, centre, buttons));
            EXPECT_EQ (key->isDown(), buttons == leftButton) << name;
            target.mouseUp (mouseAt (*key, centre, buttons.withoutMouseButtons(), centre));
            EXPECT_EQ (clicks, buttons == leftButton ? 1 : 0) << name;
        }
    }

    // The key the report came from: UNDO's own action, right-clicked, leaves the step alone.
    MainComponent fresh (*engine, {});
    fresh.timerCallback();
    const auto centre = fresh.undoKey.getLocalBounds().getCentre().toFloat();
    fresh.undoKey.mouseDown (mouseAt (fresh.undoKey, centre, rightButton));
    fresh.undoKey.mouseUp (mouseAt (fresh.undoKey, centre, juce::ModifierKeys(), centre));
    EXPECT_EQ ((double) engine->rig[keys::tempo], 100.0);
    EXPECT_TRUE (fresh.statusText.isEmpty());
}

TEST_F (MainComponentTest, TheFollowedClockHasTheRoomToBeReadInBothSkins)
{
    const juce::String port = "LAUNCH CONTROL XL 3 MIDI 1";
    for (const auto skin : { 1, 0 })
    {
        currentSkin = skin;
        MainComponent main (*engine, {});
        engine->rig.setProperty (keys::follow, "", nullptr);
        EXPECT_EQ (main.statusArea(), juce::Rectangle<int> (200, 49, 780, 13)) << skin;

        engine->rig.setProperty (keys::follow, port, nullptr);
        const auto row = main.followingArea();
        const auto text = MainComponent::followingText (port);
        EXPECT_EQ (text, "FOLLOWING " + port);
        EXPECT_GE ((float) row.getWidth(), MainComponent::followingFont().getStringWidthFloat (text)) << skin;
        EXPECT_GE (row.getHeight(), 10) << skin;
        EXPECT_EQ (row.getX(), main.recKey.getRight() + 14) << skin << ": under the counter";
        EXPECT_LE (row.getRight(), 1180) << skin;

        // Clear of every key and of the status line, which keeps left of it.
        for (const auto& key : headerBounds (main))
            EXPECT_FALSE (key.intersects (row)) << skin << " " << key.toString();
        EXPECT_FALSE (main.statusArea().intersects (row)) << skin;
        EXPECT_GE (main.statusArea().getWidth(), 400) << skin;
        EXPECT_TRUE (main.viewArea.expanded (2).getY() >= row.getBottom()) << skin;
        engine->rig.setProperty (keys::follow, "", nullptr);
    }
}

TEST_F (MainComponentTest, TheSkinKeySaysWhatSizesTheMenuOffers)
{
    MainComponent main (*engine, {});
    juce::StringArray sizes;
    const auto menu = main.skinMenu ({});
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID > 100)
            sizes.add (juce::String (it.getItem().itemID - 100));
    ASSERT_FALSE (sizes.isEmpty());
    EXPECT_EQ (main.skinKey.getTooltip(),
               "SKIN (BRENOLA / ZUNO) and SIZE (" + sizes[0] + " to " + sizes[sizes.size() - 1] + " %)");
}
} // namespace

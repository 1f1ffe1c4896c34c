/*
 * Builds the main window: a fixed design-size surface (Content) holding the header keys, four view
 * tabs with their views, a scene bar and the thanks page, scaled as one block into whatever size
 * the window has. The rig tree and the undo manager are listened to, and the transport, takes,
 * controllers and random parts are subscribed through heard, whose callbacks call wake. wake reads
 * the engine into the header at once and keeps a timer running only while something moves: play, a
 * waiting play, a take, or a status line. Views and the engine report through the Say callback
 * from say(), which sets the status line.
 */
#include "ui/main/MainComponent.h"

#include "model/ControlTarget.h"
#include "ui/look/LearnMenu.h"
#include "ui/look/Painters.h"
#include "ui/look/Palette.h"
#include "ui/main/HistoryPanel.h"
#include "ui/main/RandomDock.h"
#include "ui/main/WindowScale.h"
#include "ui/mixer/MixerView.h"
#include "ui/mixer/SceneBar.h"
#include "ui/views/DitchView.h"
#include "ui/views/GatesView.h"
#include "ui/views/RiverView.h"

#include <cmath>
#include <iostream>

namespace zuno::brenola
{
namespace
{
    // The status band of the design: below the header's keys, across the whole width.
    const juce::Rectangle<int> statusBand { 0, 44, designWidth, 22 };
    // Where the status line is fitted when the band is its own.
    const juce::Rectangle<int> statusLine { 200, 49, 780, 13 };

    // Indexed by tab number, in the same order as viewComponent; buildHeader reads one text and
    // one tip for every tab, so both arrays need an entry for each.
    const char* const tabTexts[] { "01  THE DITCH", "02  THE GATES", "03  THE RIVER", "04  THE MIXER" };
    const char* const tabTips[] {
        "THE DITCH: the rig from above. Drag from a spout to dig a gate",
        "THE GATES: every gate at once, audio and MIDI",
        "THE RIVER: the audio interface, MIDI ports, clock in and out",
        "THE MIXER: a strip for every product (level, pan, MUTE, SOLO, sends to the returns) and the MASTER",
    };

    const char* const tempoTip = "TEMPO for the whole rig: every product's SYNC, WENDIX TIDE and sequencers follow it. "
                                 "Drag up / down (SHIFT: fine), the wheel; double-click: 120; right-click: MIDI LEARN";
    const char* const midiTip = "MIDI: MIDI LEARN for the rig, and what is learned";
    const char* const midiWaitingTip = "MIDI LEARN IS WAITING: click (or ESC) to cancel";

    // The logo's two words in the display face at 24, and the width of the first.
    struct Logo
    {
        juce::Font font;
        float zunoWidth = 0.0f, brenolaWidth = 0.0f;
        // The second word starts at x = 22 plus the first word's width plus a gap of 0.45 font
        // heights; width() is the same span without the 22 px lead-in.
        int brenolaX() const { return 22 + (int) zunoWidth + (int) (0.45f * font.getHeight()); }
        int width() const { return (int) (zunoWidth + 0.45f * font.getHeight() + brenolaWidth); }
    };

    Logo logo()
    {
        Logo l { displayFont (24.0f) };
        l.zunoWidth = glyphWidth (l.font, "ZUNO");
        l.brenolaWidth = glyphWidth (l.font, "BRENOLA");
        return l;
    }

    // Whether a status line should also go to standard error (for the window tests).
    bool logStatus()
    {
        // Read once per process and kept in the static; only the exact value "1" turns it on.
        static const bool on = juce::SystemStats::getEnvironmentVariable ("ZUNO_STATUS_LOG", {}) == "1";
        return on;
    }

    // The digit 1 to 4 of a cmd-digit key, also when SHIFT turned it into punctuation (X11 hands
    // cmd-shift-2 over as '@'); 0 for any other key.
    int viewDigit (const juce::KeyPress& key)
    {
        // Tried in turn: the digit's own code, then its shifted punctuation ('@' at index 1 gives
        // 2), then, for layouts whose shifted digits give other characters, whichever digit key 1
        // to 4 is held down.
        const auto code = key.getKeyCode();
        if (code >= '1' && code <= '4')
            return code - '0';
        const juce::String shifted ("!@#$");
        if (const auto i = shifted.indexOfChar ((juce::juce_wchar) code); i >= 0)
            return i + 1;
        for (int d = 1; d <= 4; ++d)
            if (juce::KeyPress::isKeyCurrentlyDown ('0' + d))
                return d;
        return 0;
    }
} // namespace

const juce::Rectangle<int> MainComponent::viewBounds { 18, 96, 1144, 608 };

//==================================================================================================
MainComponent::Content::Content (MainComponent& o) : owner (o) {}

void MainComponent::Content::resized() { owner.layout(); }

juce::Image MainComponent::Content::pagePicture (float w, float h, float scale, juce::Colour page, juce::Colour water)
{
    // Sized in physical pixels, at least 1 x 1, and drawn through a scale transform so the code
    // below works in logical units.
    juce::Image picture (juce::Image::RGB, juce::jmax (1, juce::roundToInt (w * scale)),
                         juce::jmax (1, juce::roundToInt (h * scale)), false);
    juce::Graphics g (picture);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setGradientFill (
        juce::ColourGradient::vertical (page.brighter (0.06f), 0.0f, page.withMultipliedBrightness (0.8f), h));
    g.fillAll();
    for (int i = 1; i <= 25; ++i)
    {
        const auto y = (float) i * h / 26.0f;
        // The 25 waves sit at i/26 of the height. For i = 1, 2, 3, 4, i mod 4 gives a bend k of
        // -0.5, 0.5, 1.5 and -1.5 times 0.018 h, so neighbouring waves bend differently.
        const auto k = ((float) (i % 4) - 1.5f) * 0.018f * h;
        juce::Path wave;
        wave.startNewSubPath (0.0f, y);
        wave.cubicTo (0.3f * w, y + k, 0.62f * w, y - k, w, y + 0.4f * k);
        // The renderer lays out a curve over every row of the clip, growing that table by copies
        // as the curve's many short edges fill it: clipped to the curve's own rows (and a pixel
        // more for the stroke and its anti-aliasing), the table is a few dozen rows, not the
        // whole picture, and the pixels are the same.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (wave.getBounds().expanded (2.0f).getSmallestIntegerContainer());
        // Alpha cycles 0.021, 0.030 and 0.012 as i mod 3 runs 1, 2, 0.
        g.setColour (water.withAlpha (0.012f + 0.009f * (float) (i % 3)));
        g.strokePath (wave, juce::PathStrokeType (0.7f));
    }
    return picture;
}

void MainComponent::Content::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const auto w = (float) getWidth(), h = (float) getHeight();

    // The page, lighter at the top, and faint lines of water across it.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto physical = [scale] (float v) { return juce::jmax (1, juce::roundToInt (v * scale)); };
    // The cached picture is rebuilt only when its physical size, the scale or either palette
    // colour differs from what it was made with; otherwise each paint just draws it.
    if (page.getWidth() != physical (w) || page.getHeight() != physical (h) || pageScale != scale
        || pageColour != p.colours[Palette::page] || waterColour != p.colours[Palette::water])
    {
        pageScale = scale;
        pageColour = p.colours[Palette::page];
        waterColour = p.colours[Palette::water];
        page = pagePicture (w, h, scale, pageColour, waterColour);
    }
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // Drawn at 1/scale, so each image pixel falls on one physical pixel.
        g.drawImageTransformed (page, juce::AffineTransform::scale (1.0f / scale));
    }

    // What lies outside the area being painted again (a meter, the water of a view below) is not
    // laid out for it.
    const auto clip = g.getClipBounds();

    // The logo.
    if (clip.intersects (juce::Rectangle<int> { 18, 8, juce::jmax (0, owner.rigKey.getX() - 18), 40 }))
    {
        const auto l = logo();
        g.setFont (l.font);
        g.setColour (p.colours[Palette::secondaryText]);
        g.drawText ("ZUNO", 22, 12, 120, 32, juce::Justification::centredLeft, false);
        g.setColour (p.colours[Palette::mainText]);
        g.drawText ("BRENOLA", l.brenolaX(), 12, 260, 32, juce::Justification::centredLeft, false);
    }

    // The RIG key's box.
    const auto& rig = owner.rigKey;
    // The key's bounds grown by 4 px are tested, so a repaint of just the margin around the key
    // still redraws its box.
    if (clip.intersects (rig.getBounds().expanded (4)))
        drawKey (g, rig.getBounds().toFloat(), rig.isOver() || rig.isDown());

    // The bar counter, right of REC and clear of the icon keys.
    const auto right = owner.recKey.getRight() + 14;
    // room is the gap between the counter's start and the icon keys; when it is zero or less the
    // counter is not drawn.
    const auto room = iconKeysLeft - 6 - right;
    if (room > 0 && clip.intersects (juce::Rectangle<int> { right, 12, juce::jmin (110, room), 32 }))
    {
        const auto playing = owner.engine.clock.playing.load();
        g.setFont (monoFont (13.0f, 0.04f));
        g.setColour (playing ? p.colours[Palette::water] : contrastText());
        g.drawFittedText (barText (owner.engine.clock.position.load()), right, 16, juce::jmin (110, room), 24,
                          juce::Justification::centredLeft, 1, 0.6f);
    }

    // The clock the rig follows, on a row of its own under the counter.
    const auto follow = owner.engine.rig[keys::follow].toString();
    // The follow property names a port; while it is empty the rig keeps its own clock and this row
    // is not drawn.
    if (follow.isNotEmpty() && clip.intersects (owner.followingArea().expanded (4)))
    {
        g.setFont (followingFont());
        g.setColour (p.colours[Palette::gold]);
        g.drawFittedText (followingText (follow), owner.followingArea(), juce::Justification::centredLeft, 1, 0.7f);
    }

    // The status line, left of that row while there is one.
    if (owner.statusText.isNotEmpty() && clip.intersects (owner.statusArea().expanded (4)))
    {
        g.setFont (sansFont (14.0f));
        g.setColour (p.colours[Palette::mainText].withAlpha ((juce::uint8) 0xd9));
        g.drawFittedText (owner.statusText, owner.statusArea(), juce::Justification::centred, 1, 0.7f);
    }

    // The frame of the views.
    drawBadge (g, owner.viewArea.expanded (2).toFloat(), {}, true);
}

//==================================================================================================
MainComponent::MainComponent (Engine& e, Hooks h)
    : engine (e), hooks (std::move (h)), content (*this), randomKey ("RANDOM: roll the rig's levels, sends and routes "
                                                                     "(never the inside of a product: each has its own "
                                                                     "die)",
                                                                     ui::IconKey::die),
      undoKey ("UNDO (cmd-Z)", ui::IconKey::undoArrow), redoKey ("REDO (cmd-shift-Z)", ui::IconKey::redoArrow),
      historyKey ("HISTORY: every change, newest at the top; click one to go back to it", ui::IconKey::clock),
      resetKey ("RESET: choose what goes back to the start, part by part. UNDO takes it back", ui::IconKey::knobAtZero),
      midiKey (midiTip, ui::IconKey::socket)
{
    skinKey.setTooltip ("SKIN (BRENOLA / ZUNO) and SIZE (50 to 175 %)");
    thanksSpot.setTooltip ("THANK YOU: the people behind this");
    thanksSpot.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    setLookAndFeel (&lookAndFeel);
    lookAndFeel.makeDefault();
    setWantsKeyboardFocus (true);

    addAndMakeVisible (content);

    if (hooks.settings != nullptr)
    {
        // Any stored value other than 0 counts as 1, and 1 is used when nothing is stored.
        currentSkin = hooks.settings->getIntValue ("skin", 1) == 0 ? 0 : 1;
        lookAndFeel.applySkin();
        sendLookAndFeelChange();
        repaint();
    }

    content.addAndMakeVisible (thanksSpot);
    thanksSpot.onClick = [this] {
        // Any open panel closes before the page is shown over the content.
        closePanels();
        // The page covers everything: the view below it rests (its animation would only make
        // the page paint itself again over it), and comes back when the page closes.
        if (auto* shown = viewComponent (view))
            shown->setVisible (false);
        thanksPage.showOver (content);
    };

    buildHeader();

    // Each view gets a Say and, where needed, a callback that checks its hook when called, since
    // hooks may be left empty.
    ditch = std::make_unique<ui::DitchView> (engine, say(), [this] (const juce::String& uid) {
        if (hooks.openProduct)
            hooks.openProduct (uid);
    });
    gates = std::make_unique<ui::GatesView> (engine, say());
    river = std::make_unique<ui::RiverView> (engine, hooks.devices, say(), [this] {
        if (hooks.rescan)
            hooks.rescan();
    });
    // Only THE DITCH starts visible; the others are added hidden, and showView (0) below sets the
    // same.
    content.addAndMakeVisible (*ditch);
    content.addChildComponent (*gates);
    content.addChildComponent (*river);

    mixer = std::make_unique<ui::MixerView> (engine, say(), [this] (const juce::String& uid) {
        if (hooks.openProduct)
            hooks.openProduct (uid);
    });
    content.addChildComponent (*mixer);

    sceneBar = std::make_unique<ui::SceneBar> (engine, say());
    content.addAndMakeVisible (*sceneBar);

    content.addChildComponent (thanksPage);
    thanksPage.onClose = [this] { closeThanks(); };

    // Engine status lines land on the same status line as the views'.
    engine.onStatus = say();
    engine.rig.addListener (this);
    engine.undo.addChangeListener (this);
    // Each listen() handle goes into heard, which the destructor clears before anything else is
    // torn down.
    for (auto* part : { &engine.transport, &engine.takes.changes, &engine.controllers.changes, &engine.random.changes })
        heard.push_back (part->listen ([this] { wake(); }));

    showView (0);
    refreshHeader();

    setSize (designWidth, designHeight);
    // setSize lays out the content through resized; wake then reads the engine once and starts the
    // timer if something already moves.
    wake();
}

MainComponent::~MainComponent()
{
    // The timer, the subscriptions and the listeners go first, so no engine callback reaches the
    // panels and windows removed below.
    stopTimer();
    heard.clear();
    engine.undo.removeChangeListener (this);
    engine.onStatus = nullptr;
    engine.rig.removeListener (this);
    dropPanels();
    closeWindowsOnTop();
    setLookAndFeel (nullptr);
    // The look-and-feel is let go last, after every window that draws with it has gone.
    lookAndFeel.releaseDefault();
}

void MainComponent::closeWindowsOnTop()
{
    // Menus draw with the look that goes with this component: they let go of it at once. Dialogs
    // (the file chooser, names, boxes, the MIDI gate editor) end as if cancelled and hide; the
    // framework deletes them later, running no action of theirs.
    juce::PopupMenu::dismissAllActiveMenus();
    // Windows over the file chooser (the framework's question whether to replace a file) keep
    // a plain pointer to it and are laid out again by a change of look: they leave the desktop
    // before the chooser goes, and the framework deletes them at its own end.
    auto& modal = *juce::ModalComponentManager::getInstance();
    // Walked from the topmost modal window down to the first.
    for (int i = modal.getNumModalComponents(); --i >= 0;)
        if (auto* window = modal.getModalComponent (i))
        {
            window->exitModalState (0);
            window->setVisible (false);
            if (window->isOnDesktop())
                window->removeFromDesktop();
        }
    chooser.reset();
    ownChooser.reset();
}

void MainComponent::buildHeader()
{
    for (auto* key : std::initializer_list<juce::Button*> { &rigKey, &saveKey, &addKey, &playKey, &recKey })
        key->setWantsKeyboardFocus (false);

    rigKey.setTooltip ("THE RIG: factory rigs, your rigs, NEW, OPEN, SAVE AS. A rig is every product with its sound, "
                       "every gate, the tempo and the MIDI ports, in one file");
    saveKey.setTooltip ("SAVE the rig (cmd-S)");
    addKey.setTooltip ("ADD a ZUNO product to the rig. An instrument or effect runs straight to the main out; dig "
                       "from there");
    playKey.setTooltip ("PLAY / STOP the whole rig (SPACE). PLAY starts from bar 1, so every sequencer starts over. "
                        "SHIFT-click: carry on from where it stopped. Right-click: MIDI LEARN");
    recKey.setTooltip ("REC: records the master and every strip as WAVs, starting on the next bar (bar 1 when PLAY "
                       "starts it). Press again: it ends on the next bar line, so a take is always whole bars. Takes "
                       "land in MY TAKES (the RIG menu). Right-click: MIDI LEARN");

    for (auto* c : std::initializer_list<juce::Component*> { &rigKey, &saveKey, &addKey, &tempo, &playKey, &recKey })
        content.addAndMakeVisible (c);

    rigKey.onClick = [this] { showRigMenu(); };
    saveKey.onClick = [this] { saveRig (false); };
    addKey.onClick = [this] { showAddMenu(); };
    // A tempo drag is one gesture on the tempo target: begin marks its start, end its finish, and
    // onChange sets the tempo only while hold() gives a hold.
    tempo.onGestureStart = [this] { tempoMove.begin (ControlTarget::forKind (ControlTarget::Kind::tempo).id()); };
    tempo.onGestureEnd = [this] { tempoMove.end(); };
    tempo.onChange = [this] (double bpm) {
        if (const auto hold = tempoMove.hold())
            engine.setTempo (bpm);
    };
    tempo.onLearn = [this] { showLearnMenu (engine, "tempo", &tempo, say()); };
    heard.push_back (engine.rigCameIn.listen ([this] {
        if (! tempo.dragging)
            return;
        tempo.letGo(); // a drag begun on the rig that went writes nothing into this one
        refreshHeader();
    }));
    playKey.onClick = [this] {
        // A plain click passes true, which the tooltip gives as starting from bar 1; with SHIFT
        // held it passes false and carries on.
        engine.clock.togglePlay (! juce::ModifierKeys::currentModifiers.isShiftDown());
        wake(); // a PLAY that waits for the audio shows at once
    };
    playKey.onLearn = [this] { showLearnMenu (engine, "play", &playKey, say()); };
    recKey.onClick = [this] { pressRec(); };
    recKey.onLearn = [this] { showLearnMenu (engine, "rec", &recKey, say()); };

    for (int i = 0; i < (int) tabs.size(); ++i)
    {
        auto& tab = tabs[(size_t) i];
        tab.setButtonText (tabTexts[i]);
        tab.setTooltip (tabTips[i]);
        // Clicks don't toggle the tabs themselves: showView sets every tab's toggle so that
        // exactly one is lit.
        tab.setClickingTogglesState (false);
        tab.setWantsKeyboardFocus (false);
        tab.onClick = [this, i] { showView (i); };
        content.addAndMakeVisible (tab);
    }

    for (auto* key : std::initializer_list<juce::Component*> { &randomKey, &undoKey, &redoKey, &historyKey, &resetKey,
                                                               &midiKey, &skinKey })
        content.addAndMakeVisible (key);
    randomKey.onClick = [this] { toggleRandom(); };
    undoKey.onClick = [this] { stepHistory (false); };
    redoKey.onClick = [this] { stepHistory (true); };
    historyKey.onClick = [this] { toggleHistory(); };
    resetKey.onClick = [this] { toggleReset(); };
    addKey.setWantsKeyboardFocus (false);
    midiKey.onClick = [this] { showMidiMenu(); };
    skinKey.onClick = [this] { showSkinMenu(); };
}

ui::Say MainComponent::say()
{
    // The callback holds a SafePointer: a view or the engine may call it after this component has
    // gone, and then the line is dropped.
    return [safe = juce::Component::SafePointer<MainComponent> (this)] (const juce::String& line) {
        if (safe != nullptr)
            safe->setStatus (line);
    };
}

//==================================================================================================
void MainComponent::setStatus (const juce::String& text)
{
    statusText = text;
    // The stamp that readEngine compares with statusLifeMs to clear the line.
    statusTime = juce::Time::getMillisecondCounter();
    if (logStatus() && text.isNotEmpty())
        std::cerr << text.toStdString() << std::endl;
    repaintStatus();
    wake(); // the line goes on the timer
}

void MainComponent::repaintStatus()
{
    // Only the status band under the header repaints, cut to the content's bounds.
    const auto band = statusBand.getIntersection (content.getLocalBounds());
    if (! band.isEmpty())
        content.repaint (band);
}

juce::Component* MainComponent::viewComponent (int index) const
{
    switch (index)
    {
        case 0: return ditch.get();
        case 1: return gates.get();
        case 2: return river.get();
        case 3: return mixer.get();
        default: return nullptr;
    }
}

void MainComponent::showView (int index)
{
    view = index;
    // All but the chosen view are hidden; GATES and RIVER rebuild each time they are shown.
    for (int i = 0; i < 4; ++i)
        if (auto* c = viewComponent (i))
            c->setVisible (i == index);
    if (index == 1 && gates != nullptr)
        gates->rebuild();
    if (index == 2 && river != nullptr)
        river->rebuild();
    for (int k = 0; k < (int) tabs.size(); ++k)
        tabs[(size_t) k].setToggleState (k == index, juce::dontSendNotification);
    repaint();
}

void MainComponent::refreshHeader()
{
    rigKey.setButtonText ("RIG:  " + engine.rig[keys::name].toString().toUpperCase());
    // The rig's tempo reaches the dial only while it isn't dragged and only when it differs, so a
    // value held by a drag is not overwritten.
    if (const auto bpm = props::tempo.read (engine.rig); ! tempo.dragging && tempo.value != bpm)
    {
        tempo.value = bpm;
        tempo.repaint();
    }
    const auto follow = engine.rig[keys::follow].toString();
    if (follow != shownFollow)
    {
        shownFollow = follow;
        // The union of the status band and the follow row is repainted, because the status line's
        // width depends on whether a port is followed.
        content.repaint (statusBand.getUnion (followingArea()).getIntersection (content.getLocalBounds()));
    }
    // The dial is disabled while the rig follows an outside clock.
    tempo.setEnabled (follow.isEmpty());
    tempo.setTooltip (follow.isEmpty()
                          ? juce::String (tempoTip)
                          : "TEMPO: following " + follow + "'s clock (THE RIVER > THE RIG'S OWN CLOCK takes it back)");
}

//==================================================================================================
void MainComponent::layout()
{
    const auto l = logo();
    const auto logoWidth = l.width();

    thanksSpot.setBounds (18, 12, logoWidth + 8, 32);
    // Header keys run left to right from the logo's measured width, each from the previous key's
    // right edge, so a wider logo shifts the whole row.
    rigKey.setBounds (logoWidth + 44, 14, 230, 30);
    saveKey.setBounds (rigKey.getRight() + 8, 17, 54, 24);
    addKey.setBounds (saveKey.getRight() + 6, 17, 62, 24);
    tempo.setBounds (addKey.getRight() + 18, 15, 96, 28);
    playKey.setBounds (tempo.getRight() + 8, 17, 60, 24);
    recKey.setBounds (playKey.getRight() + 6, 17, 50, 24);

    skinKey.setBounds (1130, 15, 28, 28);
    // Icon keys run right to left in 32 px steps: MIDI at 1098, then 1066, 1034, 1002, 970, and
    // RANDOM at 938.
    int x = 1098;
    for (auto* key : { &midiKey, &resetKey, &historyKey, &redoKey, &undoKey, &randomKey })
    {
        key->setBounds (x, 15, 28, 28);
        x -= 32;
    }

    for (int i = 0; i < (int) tabs.size(); ++i)
        tabs[(size_t) i].setBounds (18 + 150 * i, 68, 142, 22);
    if (sceneBar != nullptr)
        sceneBar->setBounds (708, 68, 450, 22);

    viewArea = viewBounds;
    if (ditch != nullptr)
        ditch->setBounds (viewArea);
    // THE DITCH fills the whole frame; the other views sit 8 px inside it.
    const auto inner = viewArea.reduced (8);
    for (auto* c : std::initializer_list<juce::Component*> { gates.get(), river.get(), mixer.get() })
        if (c != nullptr)
            c->setBounds (inner);

    placePanels();
    if (thanksPage.isVisible())
        thanksPage.setBounds (content.getLocalBounds());
}

void MainComponent::paint (juce::Graphics& g)
{
    // Only the margins around the design surface: the surface paints its own page over the rest.
    juce::RectangleList<int> margins (getLocalBounds());
    // The hole is the surface's bounds shrunk by one pixel, so the margin fill reaches one pixel
    // under the surface's edge.
    margins.subtract (content.getBoundsInParent().reduced (1));
    g.setColour (palette().colours[Palette::page]);
    g.fillRectList (margins);
}

void MainComponent::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // One uniform scale, the smaller of the two ratios, keeps the design's shape, and the rest is
    // split evenly as margins. A window twice the design width and of equal height gives s = 1 and
    // a margin of half the design width on each side.
    const auto s = juce::jmin (w / (float) designWidth, h / (float) designHeight);
    content.setBounds (0, 0, designWidth, designHeight);
    content.setTransform (juce::AffineTransform::scale (s).translated ((w - (float) designWidth * s) / 2.0f,
                                                                       (h - (float) designHeight * s) / 2.0f));
}

//==================================================================================================
juce::String MainComponent::barText (double beats)
{
    // Four beats to a bar, both counted from 1: beats = 9.5 gives bar floor(2.375) + 1 = 3 and
    // beat floor(1.5) + 1 = 2, so "BAR 3.2".
    const auto bar = (juce::int64) std::floor (beats / 4.0) + 1;
    const auto beat = (int) std::floor (std::fmod (beats, 4.0)) + 1;
    return "BAR " + juce::String (bar) + "." + juce::String (beat);
}

juce::String MainComponent::takeLengthText (Takes::State take, juce::int64 samples, double rate, double bpm)
{
    if (take != Takes::State::recording && take != Takes::State::ending)
        return {};
    // Bars recorded, to one decimal: samples / rate is seconds, times bpm / 60 is beats, times
    // 0.25 is bars. 96000 samples at 48000 Hz and 120 bpm is 2 s, 4 beats, "1.0". The rate is held
    // at 1 or more so it never divides by zero.
    return juce::String ((double) samples / juce::jmax (rate, 1.0) * bpm / 60.0 * 0.25, 1);
}

juce::Font MainComponent::followingFont() { return monoFont (10.0f, 0.04f); }

juce::String MainComponent::followingText (const juce::String& port) { return "FOLLOWING " + port.toUpperCase(); }

juce::Rectangle<int> MainComponent::followingArea() const
{
    const auto left = recKey.getRight() + 14;
    // From 14 px right of REC to 22 px short of the design's right edge, on the status line's row.
    return { left, statusLine.getY(), juce::jmax (0, designWidth - 22 - left), statusLine.getHeight() };
}

juce::Rectangle<int> MainComponent::statusArea() const
{
    if (engine.rig[keys::follow].toString().isEmpty())
        return statusLine;
    // While a port is followed, the status line ends 10 px before the follow row, never past its
    // own right edge and never left of its own start.
    return statusLine.withRight (
        juce::jmax (statusLine.getX(), juce::jmin (statusLine.getRight(), followingArea().getX() - 10)));
}

juce::Rectangle<int> MainComponent::barCounterBand() const
{
    const auto left = recKey.getRight() + 10;
    // The counter's band stops at whichever comes first: the content's width, 200 px past REC, or
    // the icon keys.
    const auto right = juce::jmin (content.getWidth(), recKey.getRight() + 200, iconKeysLeft);
    return { left, 10, juce::jmax (0, right - left), juce::jmax (0, juce::jmin (content.getHeight(), 50) - 10) };
}

bool MainComponent::moving() const
{
    // Any one of these keeps the timer running: playing, a PLAY waiting for audio, a take that
    // isn't idle, or a status line still shown.
    return engine.clock.playing.load() || engine.clock.playWaits() || engine.takes.state() != Takes::State::idle
           || statusText.isNotEmpty();
}

void MainComponent::wake()
{
    readEngine();
    if (moving() && ! isTimerRunning())
        startTimer (tickMs);
}

void MainComponent::timerCallback()
{
    readEngine();
    // Stops itself once nothing moves; the next wake starts it again.
    if (! moving())
        stopTimer();
}

void MainComponent::readEngine()
{
    const auto playing = engine.clock.playing.load();
    const auto take = engine.takes.state();
    const auto now = juce::Time::getMillisecondCounter();

    using Take = Takes::State;
    // A recording take is lit steadily; armed and ending takes blink, 400 ms on and 400 ms off by
    // the millisecond counter.
    recKey.setToggleState (take == Take::recording
                               || ((take == Take::armed || take == Take::ending) && (now / 400) % 2 == 0),
                           juce::dontSendNotification);
    const auto rate = engine.takes.rateOfTake();
    // The take's own rate is used when it has one, else the engine's sample rate.
    const auto length = take == Take::recording || take == Take::ending
                            ? takeLengthText (take, engine.takes.samples(),
                                              rate > 0.0 ? rate : engine.sampleRate.load(), engine.clock.tempo.load())
                            : juce::String();
    recKey.setButtonText (length.isNotEmpty() ? length : juce::String ("REC"));

    // A PLAY that waits for the audio blinks as an armed take does, and says so once; taken back
    // before the audio came, that is said too.
    const auto waits = engine.clock.playWaits();
    const auto lit = playing || (waits && (now / 400) % 2 == 0);
    if (playKey.getToggleState() != lit)
        playKey.setToggleState (lit, juce::dontSendNotification);
    if (const juce::String word (playing ? "STOP" : "PLAY"); playKey.getButtonText() != word)
        playKey.setButtonText (word);
    // shownWaits holds the last state, so each change is said once: starting to wait says
    // playWaitsLine; ceasing to wait with no play and no running audio says playTakenBackLine.
    if (waits != shownWaits)
    {
        shownWaits = waits;
        if (waits)
            setStatus (playWaitsLine);
        else if (! playing && ! engine.audioRuns())
            setStatus (playTakenBackLine);
    }

    // The line stays while a learn or a PLAY waits. Its age is read afresh: a line set above is
    // younger than `now`.
    if (statusText.isNotEmpty() && juce::Time::getMillisecondCounter() - statusTime > (juce::uint32) statusLifeMs
        && engine.controllers.learning().isEmpty() && ! waits)
    {
        statusText.clear();
        // Restamped so that a later check measures from the clearing.
        statusTime = now;
        repaintStatus();
    }

    // Read on every pass, so the keys follow changes from any source, such as HISTORY or MIDI.
    undoKey.setEnabled (engine.undo.canUndo());
    redoKey.setEnabled (engine.undo.canRedo());

    if (randomDock != nullptr)
        randomDock->setOriginal (engine.random.hasOriginal(), engine.random.showingOriginal());

    const auto waiting = engine.controllers.learning().isNotEmpty();
    if (midiKey.getToggleState() != waiting)
    {
        midiKey.setToggleState (waiting, juce::dontSendNotification);
        midiKey.setTooltip (waiting ? midiWaitingTip : midiTip);
    }

    // The counter paints again only when what it says, or its colour, changes.
    const auto bar = barText (engine.clock.position.load());
    if (bar != shownBar || playing != shownPlaying)
    {
        shownBar = bar;
        shownPlaying = playing;
        const auto band = barCounterBand();
        if (! band.isEmpty())
            content.repaint (band);
    }
}

//==================================================================================================
bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto cmd = mods.isCommandDown(), shift = mods.isShiftDown(), alt = mods.isAltDown();
    const auto code = key.getKeyCode();
    // Lower-case codes are raised by hand, so 'z' and 'Z' both match below.
    const auto letter = code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
    const auto exactlyCmd = cmd && ! shift && ! alt;
    const auto cmdShift = cmd && shift && ! alt;
    const auto plain = ! cmd && ! shift && ! alt;

    // The shortcuts click the keys, taking the same path as a mouse click, including stepHistory's
    // status line.
    if (letter == 'Z' && exactlyCmd)
        undoKey.triggerClick();
    else if ((letter == 'Z' && cmdShift) || (letter == 'Y' && exactlyCmd))
        redoKey.triggerClick();
    else if (letter == 'S' && (exactlyCmd || cmdShift))
        saveRig (shift);
    else if (letter == 'O' && exactlyCmd)
        showRigMenu();
    else if (code == juce::KeyPress::spaceKey && plain)
    {
        engine.clock.togglePlay();
        wake();
    }
    else if (cmd && viewDigit (key) > 0)
        showView (viewDigit (key) - 1);
    else if (code == juce::KeyPress::escapeKey && plain)
    {
        // ESC closes one thing at a time, in this order: the thanks page, a waiting MIDI learn,
        // history, the reset dock, the random dock.
        if (thanksPage.isVisible())
        {
            if (thanksPage.onClose)
                thanksPage.onClose();
        }
        else if (engine.controllers.learning().isNotEmpty())
        {
            engine.controllers.cancelLearn();
            setStatus ("MIDI LEARN  |  CANCELLED");
        }
        else if (history != nullptr)
            toggleHistory();
        else if (resetDock != nullptr)
            toggleReset();
        else if (randomDock != nullptr)
            toggleRandom();
    }
    else
        return false;
    // Handled keys return true; the rest return false to be passed on.
    return true;
}

void MainComponent::closeThanks()
{
    // The page's timer stops and the view hidden when it opened comes back.
    thanksPage.stopTimer();
    thanksPage.setVisible (false);
    if (auto* shown = viewComponent (view))
        shown->setVisible (true);
    // Focus returns here so that the shortcuts work again, but only while this component is
    // showing.
    if (isShowing())
        grabKeyboardFocus();
}

//==================================================================================================
void MainComponent::pressRec()
{
    // The line is said only when pressKey returns true.
    if (engine.takes.pressKey())
        setStatus ("REC  |  ENDS ON THE NEXT BAR LINE");
}

void MainComponent::stepHistory (bool forward)
{
    // A line only for a step that was taken: with nothing to undo or redo, nothing is said.
    const auto taken = forward ? engine.steps.redoOne() : engine.steps.undoOne();
    if (taken.isNotEmpty())
        setStatus ((forward ? "REDO  |  " : "UNDO  |  ") + taken);
}

} // namespace zuno::brenola

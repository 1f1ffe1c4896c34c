/*
 * Builds and runs one mixer strip for a field. The constructor wires each control so that a user's
 * move asks the engine for the change, inside an undo gesture when hold() grants one, while
 * refresh reads the rig back into the controls without notifications, so the two never feed each
 * other. Send knobs are made once, for the returns sendsFor picks, and shows lets a caller tell
 * when they no longer match the rig. resized slices the strip from top to bottom, and paint draws
 * the texts around the controls, skipping those outside the clip so a meter's repaint stays cheap.
 */
#include "ui/mixer/ChannelStrip.h"

#include "model/EditHelpers.h"
#include "nodes/FieldNode.h"
#include "ui/look/Gestures.h"
#include "ui/look/OnRig.h"
#include "ui/look/LearnMenu.h"
#include "ui/look/Painters.h"

#include <cmath>

namespace zuno::brenola::ui
{
namespace
{
    // sendsFor stops collecting at this count, and the constructor reserves room for as many
    // sends.
    constexpr int maxSends = 4;
    // The height in pixels of one send knob's row; resized keeps one such row empty when a strip
    // has no sends, and paint writes NO RETURNS or A RETURN there.
    constexpr int sendRow = 34;

    // Menu ids start at 1 because a popup menu answers 0 when it is dismissed without a choice.
    enum MenuItem
    {
        returnItem = 1,
        windowItem
    };

    juce::String fieldEndpoint (const juce::String& uid) { return endpoints::field (uid); }

    juce::String shortNameOf (const juce::ValueTree& rig, const juce::String& uid)
    {
        return shortName (findField (rig, uid)[keys::product].toString());
    }

    void setUpKnob (juce::Slider& knob, double lo, double hi, double step)
    {
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.setRange (lo, hi, step);
    }
} // namespace

//==================================================================================================
juce::String levelText (double level)
{
    // 0.0001 is -80 dB: anything at or below it reads as silence.
    if (level <= 0.0001)
        return "-INF dB";
    const auto d = juce::jmax (20.0f * std::log10 ((float) level), -100.0f);

    // Rounded to tenths first, so that a level a hair under 1.0 reads 0.0 and not -0.0.
    const auto tenths = std::lround (d * 10.0f);
    // Worked: a level of 0.5 gives -6.02 dB and tenths -60, so the sign is "-" and 60 splits into
    // 6 and 0, giving "-6.0 dB"; 1.25 gives 1.94 dB and tenths 19, giving "+1.9 dB".
    const auto size = std::abs (tenths);
    const juce::String sign = tenths > 0 ? "+" : (tenths < 0 ? "-" : "");
    return sign + juce::String (size / 10) + "." + juce::String (size % 10) + " dB";
}

bool heldByMouse (const juce::Slider& slider)
{
    // The framework marks the thumb being dragged from a press on the slider to its release
    // (a wheel turn or a double-click marks none).
    return slider.getThumbBeingDragged() >= 0 || slider.isMouseButtonDown();
}

void makeLevelFader (juce::Slider& fader)
{
    fader.setSliderStyle (juce::Slider::LinearVertical);
    fader.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    fader.setRange (props::fieldLevel.lo, props::fieldLevel.hi, 0.001);
    fader.setSkewFactorFromMidPoint (0.35);
    fader.setDoubleClickReturnValue (true, props::fieldLevel.fallback);

    // A press moves nothing, so that a double-click is one change (the return to 0 dB) and a
    // drag starts from where the fader stands.
    fader.setSliderSnapsToMousePosition (false);
}

//==================================================================================================
void MixerView::ChannelStrip::Light::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    drawOnOffLamp (g, getLocalBounds().toFloat(), getToggleState(), highlighted);
}

MixerView::ChannelStrip::Lamp::Lamp (const juce::String& label, Palette::Role r)
    : Learnable<juce::TextButton> (label), colour (palette().colours[r]), role (r)
{
    setClickingTogglesState (false);
    setWantsKeyboardFocus (false); // the keyboard stays with the main window's commands
}

void MixerView::ChannelStrip::Lamp::lookAndFeelChanged()
{
    // The colour is read from the palette at construction and again here, so a change of skin
    // relights MUTE and SOLO in the new palette's colours.
    colour = palette().colours[role];
    Learnable<juce::TextButton>::lookAndFeelChanged();
}

void MixerView::ChannelStrip::Lamp::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto& p = palette();
    const auto box = getLocalBounds().toFloat().reduced (1.0f);
    const auto lit = getToggleState();
    // Lit, the fill is the role's colour and the text the well's colour; unlit, the fill is the
    // well's colour and the text contrasting, so the label reads on either fill.
    g.setColour (lit ? colour : p.colours[Palette::well]);
    g.fillRoundedRectangle (box, 3.0f);
    // The outline brightens to the main text colour while the pointer is over the lamp.
    g.setColour (p.colours[highlighted ? Palette::mainText : Palette::rule]);
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setFont (sansFont (14.0f));
    g.setColour (lit ? p.colours[Palette::well] : contrastText());
    g.drawText (getButtonText(), box, juce::Justification::centred, true);
}

//==================================================================================================
MixerView::ChannelStrip::ChannelStrip (MixerView& o, const juce::String& u) : owner (o), uid (u)
{
    auto& theEngine = owner.engine;

    light.setClickingTogglesState (false);
    light.setWantsKeyboardFocus (false);
    light.setTooltip ("ON / OFF. OFF keeps every setting");
    // The new state is the opposite of the rig's, not of the button's, because the button never
    // toggles itself.
    light.onClick = [this] { owner.engine.setFieldOn (uid, ! fieldOn (findField (owner.engine.rig, uid))); };
    light.onLearn = [this] { learn (ControlTarget::Control::on, &light); };
    addAndMakeVisible (light);

    setUpKnob (pan, props::fieldPan.lo, props::fieldPan.hi, 0.01);
    pan.setDoubleClickReturnValue (true, props::fieldPan.fallback);
    pan.setTooltip ("PAN (double-click: the middle; right-click: MIDI LEARN)");
    dragsAreGestures (pan, panMove, [this] { return ControlTarget::forField (uid, ControlTarget::Control::pan).id(); });
    pan.onValueChange = [this] {
        // The engine is changed only when hold() yields a true value; refresh sets the knob with
        // no notification, so reading the rig back never reaches this call.
        if (const auto hold = panMove.hold())
            owner.engine.setFieldPan (uid, (float) pan.getValue());
    };
    pan.onLearn = [this] { learn (ControlTarget::Control::pan, &pan); };
    addAndMakeVisible (pan);

    makeLevelFader (level);
    level.setTooltip ("LEVEL (double-click: 0 dB; right-click: MIDI LEARN)");
    dragsAreGestures (level, levelMove,
                      [this] { return ControlTarget::forField (uid, ControlTarget::Control::level).id(); });
    level.onValueChange = [this] {
        if (const auto hold = levelMove.hold())
            owner.engine.setFieldLevel (uid, (float) level.getValue());
        repaint (readoutArea()); // the readout follows the fader as it moves
    };
    level.onLearn = [this] { learn (ControlTarget::Control::level, &level); };
    addAndMakeVisible (level);

    mute.setTooltip ("MUTE: playing, not editing (kept with the rig, never an undo step)");
    mute.onClick = [this] {
        // As with ON / OFF, the flag flipped is the rig's, read at the moment of the click.
        owner.engine.setFieldMute (uid, ! props::fieldMute.readFlag (findField (owner.engine.rig, uid)));
    };
    mute.onLearn = [this] { learn (ControlTarget::Control::mute, &mute); };
    addAndMakeVisible (mute);

    solo.setTooltip ("SOLO: only the soloed strips (and the returns) sound. Playing, not editing");
    solo.onClick = [this] {
        owner.engine.setFieldSolo (uid, ! props::fieldSolo.readFlag (findField (owner.engine.rig, uid)));
    };
    solo.onLearn = [this] { learn (ControlTarget::Control::solo, &solo); };
    addAndMakeVisible (solo);

    // Read here as well as in refresh, so that the menu and the role line are right before the
    // first refresh.
    isReturn = props::fieldReturn.readFlag (findField (theEngine.rig, uid));

    sends.reserve ((size_t) maxSends);
    // Each send gets its knob once, here, and addSend is called nowhere else, so the knobs stay
    // fixed for the strip's life.
    for (const auto& returnUid : sendsFor (theEngine, uid))
        addSend (returnUid);
}

MixerView::ChannelStrip::~ChannelStrip() = default;

juce::StringArray MixerView::ChannelStrip::sendsFor (const Engine& engine, const juce::String& uid)
{
    juce::StringArray result;
    for (const auto& returnUid : returnFields (engine.rig))
    {
        // Returns are taken in the rig's order, so with more than four that qualify, the first
        // four win.
        if (result.size() >= maxSends)
            break;
        if (returnUid != uid && takesSends (engine, returnUid)
            && ! engine.wouldRunUphill (fieldEndpoint (uid), fieldEndpoint (returnUid)))
            result.add (returnUid);
    }
    return result;
}

bool MixerView::ChannelStrip::takesSends (const Engine& engine, const juce::String& uid)
{
    return engine.socketsOf (uid).takesAudio;
}

void MixerView::ChannelStrip::addSend (const juce::String& returnUid)
{
    // The knob's callbacks hold this index, not the Send, and look it up on each call; sends only
    // grows by push_back, so the index keeps pointing at this send.
    const auto index = sends.size();
    Send send;
    send.returnUid = returnUid;
    send.name = shortNameOf (owner.engine.rig, returnUid);
    send.knob = std::make_unique<Learnable<juce::Slider>>();
    send.turn = std::make_unique<UndoSteps::Gesture> (owner.engine.steps);

    auto& knob = *send.knob;
    setUpKnob (knob, props::gateAmount.lo, props::gateAmount.hi, 0.01);
    // A double-click returns the send to 0, which refresh also shows for a send whose gate is
    // missing or off.
    knob.setDoubleClickReturnValue (true, 0.0);
    knob.setTooltip ("SEND to " + send.name + " (after the fader). Turning it up digs the gate; double-click: 0");
    // The turn holds the send's gate (none before the turn digs it): a scene arriving leaves it.
    dragsAreGestures (knob, *send.turn, [this, returnUid] {
        // The gate is looked up at each gesture, as it may not exist until the first turn digs it;
        // with no gate the id is an empty string.
        const auto gate =
            findGateBetween (owner.engine.rig, GateKind::audio, fieldEndpoint (uid), fieldEndpoint (returnUid));
        return gate.isValid() ? ControlTarget::forGate (gate[keys::uid].toString(), ControlTarget::Control::amount).id()
                              : juce::String();
    });
    knob.onValueChange = [this, index] { turnSend (sends[index]); };
    knob.onLearn = [this, index] { learnSend (sends[index]); };
    addAndMakeVisible (knob);
    sends.push_back (std::move (send));
}

void MixerView::ChannelStrip::turnSend (Send& send)
{
    // A turn is one step, with the gate it may dig.
    if (const auto hold = send.turn->hold())
        owner.engine.setSend (uid, send.returnUid, (float) send.knob->getValue());
}

bool MixerView::ChannelStrip::shows (const juce::StringArray& returnUids) const
{
    // Equal only when count, order and names all match: a return renamed, added, removed or
    // reordered gives false.
    if ((int) sends.size() != returnUids.size())
        return false;
    for (size_t i = 0; i < sends.size(); ++i)
        if (sends[i].returnUid != returnUids[(int) i]
            || sends[i].name != shortNameOf (owner.engine.rig, sends[i].returnUid))
            return false;
    return true;
}

bool MixerView::ChannelStrip::held() const
{
    // Passing true to isMouseButtonDown takes in the strip's children, so a press on any control
    // counts.
    if (isMouseButtonDown (true) || heldByMouse (pan) || heldByMouse (level))
        return true;
    // A send whose gesture is on counts as held whether or not the mouse is still down.
    for (const auto& send : sends)
        if (send.turn->isOn() || heldByMouse (*send.knob))
            return true;
    return false;
}

// A field whose product is not in the graph paints NOT HERE and an alarm-coloured name.
bool MixerView::ChannelStrip::loaded() const { return owner.engine.fieldNode (uid) != nullptr; }

void MixerView::ChannelStrip::refresh()
{
    const auto& rig = owner.engine.rig;
    const auto field = findField (rig, uid);
    // When the field is gone from the rig, the controls keep their last values and only the
    // repaint happens.
    if (field.isValid())
    {
        name = shortName (field[keys::product].toString());
        on = fieldOn (field);
        isReturn = props::fieldReturn.readFlag (field);

        light.setToggleState (on, juce::dontSendNotification);
        mute.setToggleState (props::fieldMute.readFlag (field), juce::dontSendNotification);
        solo.setToggleState (props::fieldSolo.readFlag (field), juce::dontSendNotification);

        if (! heldByMouse (level))
            level.setValue (props::fieldLevel.read (field), juce::dontSendNotification);
        if (! heldByMouse (pan))
            pan.setValue (props::fieldPan.read (field), juce::dontSendNotification);

        for (auto& send : sends)
        {
            if (send.turn->isOn() || heldByMouse (*send.knob))
                continue;
            const auto gate =
                findGateBetween (rig, GateKind::audio, fieldEndpoint (uid), fieldEndpoint (send.returnUid));
            // A send reads 0 unless its gate both exists and is on; an off gate's stored amount is
            // not shown.
            const auto amount = gate.isValid() && props::gateOn.readFlag (gate) ? props::gateAmount.read (gate) : 0.0;
            send.knob->setValue (amount, juce::dontSendNotification);
        }
    }
    repaint();
}

void MixerView::ChannelStrip::learn (ControlTarget::Control what, juce::Component* control)
{
    showLearnMenu (owner.engine, ControlTarget::forField (uid, what).id(), control, owner.say);
}

void MixerView::ChannelStrip::learnSend (const Send& send)
{
    const auto gate =
        findGateBetween (owner.engine.rig, GateKind::audio, fieldEndpoint (uid), fieldEndpoint (send.returnUid));
    // The learn target is the gate's amount, so without a gate there is nothing to learn yet.
    if (! gate.isValid())
        return tell (owner.say, "MIDI LEARN  |  TURN THE SEND UP A LITTLE FIRST, THEN LEARN IT");
    showLearnMenu (owner.engine,
                   ControlTarget::forGate (gate[keys::uid].toString(), ControlTarget::Control::amount).id(),
                   send.knob.get(), owner.say);
}

void MixerView::ChannelStrip::setReturn (MixerView& view, const juce::String& uid, bool makeReturn)
{
    // A return is fed by the strips' sends: a field that takes no audio in would swallow them.
    if (makeReturn && ! takesSends (view.engine, uid))
        return tell (view.say, "NO  |  A SEND CAN'T RUN INTO " + view.engine.endpointLabel (fieldEndpoint (uid))
                                   + "  (AUDIO GOES TO A PRODUCT'S IN, A SIDE CHAIN, OR AN OUTPUT)");
    view.engine.setReturn (uid, makeReturn);
}

juce::PopupMenu MixerView::ChannelStrip::menu() const
{
    juce::PopupMenu m;
    m.addSectionHeader (name);
    // A return is always offered its way back; a field that is not a return gets the item only if
    // it takes sends.
    if (isReturn)
        m.addItem (returnItem, "NOT A RETURN ANY MORE");
    else if (takesSends (owner.engine, uid))
        m.addItem (returnItem, "MAKE IT A RETURN (A SHARED EFFECT EVERY STRIP CAN SEND TO)");
    m.addItem (windowItem, "OPEN " + name + "'S WINDOW");
    return m;
}

void MixerView::ChannelStrip::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
    {
        // A plain click in the top 25 pixels, the name row, opens the product's window when the
        // view has a handler; elsewhere a plain click does nothing here.
        if (e.getPosition().y <= 25 && owner.openProduct)
            owner.openProduct (uid);
        return;
    }

    // The strip may be built again before the answer comes: the answer holds the view and uid.
    showMenuOnRig (
        owner.engine, menu(), juce::PopupMenu::Options().withMousePosition(),
        [view = juce::Component::SafePointer<MixerView> (&owner), id = uid, makeReturn = ! isReturn] (int result) {
            // The SafePointer turns null if the view was deleted while the menu was open.
            if (view == nullptr)
                return;
            // makeReturn was fixed when the menu opened, so the choice does what its label said
            // even if the rig changed in the meantime.
            if (result == returnItem)
                setReturn (*view, id, makeReturn);
            else if (result == windowItem && view->openProduct)
                view->openProduct (id);
        });
}

//==================================================================================================
void MixerView::ChannelStrip::resized()
{
    const auto w = getWidth(), h = getHeight();
    light.setBounds (8, 8, 14, 14);

    // The working area, sliced from the top; each slice takes at most what is left.
    juce::Rectangle<int> area { 8, 6, juce::jmax (0, w - 16), juce::jmax (0, h - 12) };
    area.removeFromTop (40); // the name and the role line
    for (auto& send : sends)
    {
        // Each knob is a square at most sendRow wide at the row's left, and paint writes the
        // return's name to its right.
        const auto row = area.removeFromTop (sendRow);
        send.knob->setBounds (row.getX(), row.getY(), juce::jmin (sendRow, row.getWidth()), row.getHeight());
    }
    // With no sends, one empty row is kept, so PAN and the lamps sit where they would with a
    // single send.
    if (sends.empty())
        area.removeFromTop (sendRow);
    area.removeFromTop (6);
    const auto panRow = area.removeFromTop (40);
    pan.setBounds (panRow.withSizeKeepingCentre (40, panRow.getHeight()));
    area.removeFromTop (6);
    const auto lampRow = area.removeFromTop (22);
    // The lamps split the width in halves, each 4 pixels short: at a strip width of 120 the
    // working width is 104, so MUTE spans 10 to 58 and SOLO spans 62 to 110.
    const auto half = area.getWidth() / 2;
    mute.setBounds (10, lampRow.getY(), juce::jmax (0, half - 4), lampRow.getHeight());
    solo.setBounds (half + 10, lampRow.getY(), juce::jmax (0, area.getWidth() - half - 4), lampRow.getHeight());
    area.removeFromTop (8);

    area.removeFromBottom (18); // the level readout
    // The fader runs from x 8 to 34 pixels short of the right edge, and the meter sits in that
    // gap: at a width of 120 the fader spans 8 to 86, and the meter, the rightmost 22 pixels
    // reduced by 6, spans 96 to 106.
    level.setBounds (8, area.getY(), juce::jmax (0, w - 42), area.getHeight());
    meterArea = area.removeFromRight (22).toFloat().reduced (6.0f);
}

void MixerView::ChannelStrip::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const auto w = getWidth(), h = getHeight();
    const auto hasNode = loaded();
    // Kept so that a change in whether the product runs can be noticed against what was last
    // painted.
    paintedLoaded = hasNode;

    // The badge lights only for a product that runs and is ON.
    drawBadge (g, { 2.0f, 0.0f, (float) w - 4.0f, (float) h }, {}, hasNode && on);

    // A meter moving paints only its own area: the texts elsewhere are not laid out for it.
    const auto clip = g.getClipBounds();
    // Four pixels of margin catch text that spills a little past its box.
    const auto shows = [&clip] (int x, int y, int width, int height) {
        return clip.intersects (juce::Rectangle<int> (x, y, width, height).expanded (4));
    };

    g.setFont (displayFont (12.0f));
    // The name is alarm-coloured when the product does not run, main text when ON, and contrast
    // text when OFF.
    g.setColour (! hasNode ? p.colours[Palette::alarm] : (on ? p.colours[Palette::mainText] : contrastText()));
    if (shows (28, 6, w - 34, 18))
        g.drawFittedText (name, 28, 6, w - 34, 18, juce::Justification::centredLeft, 1, 0.55f);

    // A return reads RETURN even when its product does not run; NOT HERE shows only for a missing
    // product that is not a return.
    const auto role = isReturn ? juce::String ("RETURN") : (hasNode ? juce::String() : juce::String ("NOT HERE"));
    if (role.isNotEmpty() && shows (10, 26, w - 20, 11))
    {
        g.setFont (monoFont (10.0f, 0.04f));
        g.setColour (isReturn ? p.colours[Palette::water] : contrastText());
        g.drawText (role, 10, 26, w - 20, 11, juce::Justification::centredLeft, true);
    }

    g.setFont (sansFont (14.0f));
    g.setColour (contrastText());
    for (const auto& send : sends)
    {
        const auto knob = send.knob->getBounds();
        if (shows (knob.getRight() + 2, knob.getY(), w - 8 - (knob.getRight() + 2), knob.getHeight()))
            g.drawFittedText (send.name, knob.getRight() + 2, knob.getY(), w - 8 - (knob.getRight() + 2),
                              knob.getHeight(), juce::Justification::centredLeft, 1, 0.6f);
    }
    if (sends.empty() && shows (10, 46, w - 20, 24))
        g.drawFittedText (isReturn ? "A RETURN" : "NO RETURNS", 10, 46, w - 20, 24, juce::Justification::centred, 1,
                          0.7f);
    // PAN is written 30 pixels down the knob's 40-pixel box, over its bottom edge.
    if (shows (pan.getX(), pan.getY() + 30, pan.getWidth(), 12))
        g.drawText ("PAN", pan.getX(), pan.getY() + 30, pan.getWidth(), 12, juce::Justification::centred, true);

    drawMeter (g, meterArea, meter);

    g.setFont (monoFont (10.0f, 0.04f));
    g.setColour (paletteColour (Palette::mainText, 0xd9));
    // The readout is drawn from the fader's value, not the rig's, so it shows the fader's position
    // while it is dragged.
    if (clip.intersects (readoutArea().expanded (4)))
        g.drawText (levelText (level.getValue()), readoutArea(), juce::Justification::centred, true);
}
} // namespace zuno::brenola::ui

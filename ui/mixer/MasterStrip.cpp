/*
 * Drives the master strip: a fader for the main-out level and left and right peak meters. The
 * constructor ties the fader's drags to an undo gesture, sends its value to the engine's master
 * level and opens the learn menu on a learn click. refresh reads the level back from the rig;
 * runMeters, called on each mixer tick, takes the master node's peaks and repaints only the meters
 * when they move; forgetPeaks zeroes both. resized splits the width between the fader and a meter
 * column at its right.
 */
#include "ui/mixer/MasterStrip.h"

#include "model/ControlTarget.h"
#include "nodes/Master.h"
#include "ui/look/Gestures.h"
#include "ui/look/LearnMenu.h"
#include "ui/look/Painters.h"
#include "ui/look/Palette.h"
#include "ui/mixer/ChannelStrip.h"

namespace zuno::brenola::ui
{
MixerView::MasterStrip::MasterStrip (MixerView& o) : owner (o)
{
    makeLevelFader (level);
    level.setTooltip ("MASTER: everything that runs to the main out (double-click: 0 dB; right-click: MIDI LEARN)");
    dragsAreGestures (level, move, [] { return ControlTarget::forKind (ControlTarget::Kind::master).id(); });
    level.onValueChange = [this] {
        // The engine is set only while the gesture holds. The readout is repainted on every change
        // so it follows the fader.
        if (const auto hold = move.hold())
            owner.engine.setMasterLevel ((float) level.getValue());
        repaint (readoutArea());
    };
    level.onLearn = [this] {
        showLearnMenu (owner.engine, ControlTarget::forKind (ControlTarget::Kind::master).id(), &level, owner.say);
    };
    addAndMakeVisible (level);
    refresh();
}

void MixerView::MasterStrip::refresh()
{
    if (! heldByMouse (level))
        level.setValue (props::masterLevel.read (owner.engine.rig), juce::dontSendNotification);
    repaint();
}

void MixerView::MasterStrip::runMeters()
{
    auto& theEngine = owner.engine;
    auto* node = theEngine.graph.getNodeForId (theEngine.masterNode);
    // When the master node is missing or is not a Master, the meters are left as they are.
    auto* processor = node != nullptr ? dynamic_cast<Master*> (node->getProcessor()) : nullptr;
    if (processor == nullptr)
        return;
    // exchange reads the peak and resets it to 0, so each tick sees only the peaks since the last
    // one.
    const auto left = fallen (meterL, processor->peakL.exchange (0.0f));
    const auto right = fallen (meterR, processor->peakR.exchange (0.0f));
    if (left == meterL && right == meterR)
        return; // still meters are not painted again
    meterL = left;
    meterR = right;
    // The meter area is grown by 2 to cover its edges, then clipped to the strip.
    const auto area = meterArea.expanded (2.0f).getSmallestIntegerContainer().getIntersection (getLocalBounds());
    if (! area.isEmpty())
        repaint (area);
}

void MixerView::MasterStrip::forgetPeaks()
{
    // Both the shown meters and the processor's gathered peaks go to 0.
    meterL = meterR = 0.0f;
    auto& theEngine = owner.engine;
    if (auto* node = theEngine.graph.getNodeForId (theEngine.masterNode))
        if (auto* processor = dynamic_cast<Master*> (node->getProcessor()))
        {
            processor->peakL = 0.0f;
            processor->peakR = 0.0f;
        }
}

void MixerView::MasterStrip::resized()
{
    // Worked example: a width of 124 and a height of 400 give working 108, fader 330 and column
    // 34. The fader spans x 8 to 82, and the meter column at 82 by 34, reduced by 4 and 6, becomes
    // 86, 52, 26 by 318.
    const auto working = juce::jmax (0, getWidth() - 16);
    const auto fader = juce::jmax (0, getHeight() - 70);
    const auto column = juce::jmin (34, working);
    level.setBounds (8, 46, working - column, fader);
    meterArea = juce::Rectangle<int> (8 + working - column, 46, column, fader).toFloat().reduced (4.0f, 6.0f);
}

void MixerView::MasterStrip::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const auto w = getWidth(), h = getHeight();
    drawBadge (g, { 2.0f, 0.0f, (float) w - 4.0f, (float) h }, {}, true);

    g.setFont (displayFont (12.0f));
    g.setColour (p.colours[Palette::mainText]);
    g.drawText ("MASTER", 10, 6, w - 20, 18, juce::Justification::centredLeft, true);

    g.setFont (monoFont (10.0f, 0.04f));
    g.setColour (contrastText());
    g.drawText ("MAIN OUT", 10, 26, w - 20, 11, juce::Justification::centredLeft, true);

    const auto mw = meterArea.getWidth();
    // The left meter takes the first 45% of the column and the right meter the last 45%, leaving a
    // 10% gap between them.
    drawMeter (g, meterArea.withWidth (mw * 0.45f), meterL);
    drawMeter (g, meterArea.withTrimmedLeft (mw * 0.55f), meterR);

    g.setFont (monoFont (10.0f, 0.04f));
    g.setColour (paletteColour (Palette::mainText, 0xd9));
    g.drawText (levelText (level.getValue()), readoutArea(), juce::Justification::centred, true);
}
} // namespace zuno::brenola::ui

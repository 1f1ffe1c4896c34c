#pragma once

#include "engine/Engine.h"
#include "ui/look/Say.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace zuno::brenola::ui
{
// The mixer page: a sideways-scrolling row of channel strips, one for every field but the MIDI
// products, with the returns last; above them the "+ RETURN" key and the eight macros, at the
// right the master. It listens to the rig: a change of what the strips are (the fields in
// order, the returns, each strip's sends) builds those strips again on the next tick, any other
// change refreshes the values shown, also once a tick however many properties changed. A strip
// is never destroyed while a mouse button holds one of its controls: it waits for the release.
class MixerView : public juce::Component, public juce::Timer, public juce::ValueTree::Listener
{
public:
    class ChannelStrip;
    class MacroRow;
    class MasterStrip;

    MixerView (Engine& engine, Say say, OpenProduct openProduct);
    ~MixerView() override;

    Engine& engine;
    Say say;
    OpenProduct openProduct;

    juce::Viewport viewport;
    juce::Component content; // the strips' parent, shown by the viewport
    std::vector<std::unique_ptr<ChannelStrip>> strips;
    std::unique_ptr<MasterStrip> master;
    std::unique_ptr<MacroRow> macros;
    juce::TextButton addReturn { "+ RETURN" };

    bool dirty = false; // the strips may no longer be the ones the rig asks for
    bool stale = false; // values have changed: the strips and the master show them at the next tick

    // The effects the last "+ RETURN" menu listed; item id k + 1 is entry k.
    std::vector<Maker::Entry> returnEntries;

    // Builds every strip again (after a rig was loaded, say). A strip held by the mouse stays
    // until it is let go; the next tick then builds what is still missing.
    void rebuild();

    // The uids of the fields that get a strip, in display order: plain fields, then returns,
    // each in rig order; MIDI products get none.
    juce::StringArray stripOrder() const;

    // What a click on "+ RETURN" shows, and what choosing an effect there does: one undo step
    // that adds it and makes it a return.
    void showReturnMenu();
    void addAsReturn (const Maker::Entry& entry);

    // Sizes of the layout.
    static constexpr int topRowHeight = 66;
    static constexpr int masterWidth = 124;
    static constexpr int stripWidth = 104;
    static constexpr int stripStep = 108;
    static constexpr int returnGap = 16;
    static constexpr int scrollBarThickness = 10;
    static constexpr int tickMs = 33;

    // How fast a meter falls: its shown peak is multiplied by this every tick.
    static constexpr float meterFall = 0.85f;

    // A meter one tick on: it falls, or rises to the new peak, and rests at nothing once too
    // small to see.
    static float fallen (float meter, float peak)
    {
        const auto next = juce::jmax (meter * meterFall, peak);
        return next < 0.001f ? 0.0f : next;
    }

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void visibilityChanged() override { restOrRun(); }
    void parentHierarchyChanged() override { restOrRun(); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;

private:
    // Brings the strips in line with the rig: keeps a strip that still shows what its field
    // needs (unless `everything`), builds the others, and drops the rest; does nothing and
    // stays dirty while a strip it would drop is held.
    void updateStrips (bool everything);
    void refreshAll();
    void runMeters();
    void layOutStrips();

    // Only a mixer on show ticks (its meters, the values changed in the rig). When it comes on
    // show, the peaks gathered while it rested are let go: a meter shows what sounds now.
    void restOrRun();
    Announcer::Listening mapping; // which macro maps shows on its MAP key at once

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerView)
};
} // namespace zuno::brenola::ui

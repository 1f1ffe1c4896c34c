#pragma once

#include "rig/EditFixture.h"
#include "support/MouseEvents.h"
#include "ui/mixer/ChannelStrip.h"
#include "ui/mixer/MacroRow.h"
#include "ui/mixer/MasterStrip.h"
#include "ui/mixer/MixerView.h"

#include <functional>
#include <memory>

namespace zuno::brenola::test
{
// A mixer at its size in the design on an engine of fake products, with what it says and the
// windows it opens kept, and mouse gestures made as the framework would hand them over.
class MixerFixture : public EditFixture
{
protected:
    MixerFixture() { maker.add (effect ("ZUNO QUINTARO")); }

    std::unique_ptr<ui::MixerView> makeMixer()
    {
        auto mixer = std::make_unique<ui::MixerView> (
            *engine, [this] (const juce::String& line) { said.add (line); },
            [this] (const juce::String& uid) { opened.add (uid); });
        mixer->setBounds (0, 0, 1128, 592);
        return mixer;
    }

    // A field of the rig, in rig order, made a return when asked.
    juce::String addReturn (const juce::String& product)
    {
        const auto uid = addField (product, effectKind);
        field (uid).setProperty (keys::ret, true, nullptr);
        return uid;
    }

    static ui::MixerView::ChannelStrip* stripOf (ui::MixerView& mixer, const juce::String& uid)
    {
        for (auto& strip : mixer.strips)
            if (strip->uid == uid)
                return strip.get();
        return nullptr;
    }

    static juce::StringArray uidsOf (const ui::MixerView& mixer)
    {
        juce::StringArray uids;
        for (const auto& strip : mixer.strips)
            uids.add (strip->uid);
        return uids;
    }

    static juce::StringArray sendsOf (const ui::MixerView::ChannelStrip& strip)
    {
        juce::StringArray uids;
        for (const auto& send : strip.sends)
            uids.add (send.returnUid);
        return uids;
    }

    // A left drag from the middle of a control, up by each of the distances in turn (negative:
    // down), with `between` run after each move; released with the given buttons still
    // reported (the framework reports the last release of a chord with the other button).
    static void drag (juce::Component& c, std::initializer_list<float> ups, const std::function<void()>& between = {},
                      juce::ModifierKeys releasedWith = leftButton)
    {
        const auto from = c.getLocalBounds().toFloat().getCentre();
        auto at = from;
        c.mouseDown (mouseAt (c, from, leftButton, from));
        for (const auto up : ups)
        {
            at = from.translated (0.0f, -up);
            c.mouseDrag (mouseAt (c, at, leftButton, from));
            if (between)
                between();
        }
        c.mouseUp (mouseAt (c, at, releasedWith, from));
    }

    // A double-click as the framework delivers it: press, release, press, release, and the
    // double-click after the second release (the button no longer held).
    static void doubleClick (juce::Component& c)
    {
        const auto at = c.getLocalBounds().toFloat().getCentre();
        c.mouseDown (mouseAt (c, at, leftButton, at));
        c.mouseUp (mouseAt (c, at, leftButton, at));
        c.mouseDown (mouseAt (c, at, leftButton, at, 2));
        c.mouseUp (mouseAt (c, at, leftButton, at, 2));
        c.mouseDoubleClick (mouseAt (c, at, {}, at, 2));
    }

    static void click (juce::Component& c, juce::ModifierKeys mods = leftButton)
    {
        const auto at = c.getLocalBounds().toFloat().getCentre();
        c.mouseDown (mouseAt (c, at, mods, at));
        c.mouseUp (mouseAt (c, at, mods, at));
    }

    juce::StringArray said, opened;
};
} // namespace zuno::brenola::test

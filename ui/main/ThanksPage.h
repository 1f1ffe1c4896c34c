#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zuno::thanks
{
// The thank-you page, shown over the whole design surface; any click, Space, Return or Escape
// closes it.
class Page : public juce::Component, public juce::Timer
{
public:
    explicit Page (const juce::String& productName);
    ~Page() override;

    std::function<void()> onClose;
    const juce::String title;

    // Shows the page over the parent, from the top, and takes the keyboard focus.
    void showOver (juce::Component& parent);

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void timerCallback() override;

private:
    void close();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page)
};
} // namespace zuno::thanks

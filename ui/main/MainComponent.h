#pragma once

#include "engine/Engine.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zuno::brenola
{
// The main window's content. It draws a fixed 1180 x 720 design (its design surface, `content`)
// scaled to whatever size it is given, shows the status line of the whole program and opens rig
// files handed to it. The application owns it; it lives between the main window and the engine.
class MainComponent : public juce::Component, public juce::Timer
{
public:
    // What the application hands over: callbacks into the application and its device manager
    // and settings (neither owned; either may be null). A callback left empty is never called.
    struct Hooks
    {
        std::function<void (const juce::String& uid)> openProduct; // open or raise a field's window
        std::function<void (float scale)> setScale;                // resize the main window
        std::function<void()> rescan;                              // look for the products again
        std::function<juce::String (const juce::File& folder, int bars, juce::String& path)> exportLive;
        juce::AudioDeviceManager* devices = nullptr;
        juce::PropertiesFile* settings = nullptr;
    };

    // The design surface: always 1180 x 720, placed and scaled by the main component.
    class Content : public juce::Component
    {
    public:
        explicit Content (MainComponent& owner);
        void paint (juce::Graphics&) override;

    private:
        MainComponent& owner;
    };

    // Installs the engine's status callback and, with settings, takes the skin from them.
    MainComponent (Engine& engine, Hooks hooks);
    ~MainComponent() override;

    // Shows a status line at once; it goes 6 s later, unless a MIDI learn is waiting.
    void setStatus (const juce::String& text);

    // Reads a rig file into the engine (one undo step) and says how it went on the status line.
    void openRigFile (const juce::File& file);

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    Engine& engine;
    Hooks hooks;
    Content content;
    juce::String statusText;     // empty: no status line
    juce::uint32 statusTime = 0; // the millisecond counter when it was set or cleared

    static constexpr int statusLifeMs = 6000;
    static constexpr int tickMs = 66;

private:
    void repaintStatus();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
} // namespace zuno::brenola

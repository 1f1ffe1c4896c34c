#include "app/CommandLine.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The application object. A command line with a mode switch runs without a window and ends;
// the windowed start has no body yet: it quits at once.
class BrenolaApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JUCE_APPLICATION_NAME_STRING; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }

    // One window at a time; a run without a window shares nothing with it but the known-plug-in
    // list, so it is never handed over to a running instance and takes no part in the rule.
    bool moreThanOneInstanceAllowed() override
    {
        return zuno::brenola::isHeadless (zuno::brenola::commandLineTokens (getCommandLineParameters()));
    }

    void initialise (const juce::String& parameters) override
    {
        const auto tokens = zuno::brenola::commandLineTokens (parameters);
        if (zuno::brenola::isHeadless (tokens))
        {
            setApplicationReturnValue (zuno::brenola::runCommandLine (tokens));
            quit();
            return;
        }
        quit();
    }

    void shutdown() override {}
};

START_JUCE_APPLICATION (BrenolaApplication)

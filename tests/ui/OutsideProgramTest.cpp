/*
 * Checks that outside::start runs a program named by an absolute path, passes its arguments
 * unchanged, does not hand the child a descriptor left open without close-on-exec, reports files
 * that cannot run, and leaves no zombie behind. Scripts makes a temporary folder of its own for
 * generated shell scripts and deletes it when destroyed. zombieChildren counts this process's
 * ended, uncollected children through /proc, and waitFor polls a condition for about five seconds.
 * findOnPath is checked to resolve bare names only.
 */
#include "ui/main/OutsideProgram.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace zuno::brenola;

namespace
{
// A folder of its own, where the test writes the programs it starts.
struct Scripts
{
    Scripts()
    {
        // The random suffix gives each Scripts object its own folder, so tests do not share files.
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("brenola-outside-" + juce::Uuid().toString());
        dir.createDirectory();
    }
    ~Scripts() { dir.deleteRecursively(); }

    juce::File script (const juce::String& name, const juce::String& text, bool executable = true) const
    {
        const auto file = dir.getChildFile (name);
        // Writes plain text with "\n" line endings, so the "#!" line has no carriage return to
        // break it.
        file.replaceWithText (text, false, false, "\n");
        file.setExecutePermission (executable);
        return file;
    }

    juce::File dir;
};

// The children of this process that have ended and not been collected.
int zombieChildren()
{
    int zombies = 0;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        // The command name in parentheses may itself hold spaces, so the fields are read after the
        // last ")": state first, then the parent's pid.
        const auto after = stat.fromLastOccurrenceOf (")", false, false).trim();
        const auto fields = juce::StringArray::fromTokens (after, " ", "");
        if (fields.size() > 1 && fields[0] == "Z" && fields[1].getIntValue() == (int) getpid())
            ++zombies;
    }
    return zombies;
}

bool waitFor (const std::function<bool()>& condition)
{
    // At most 200 tries of 25 ms, about five seconds; the condition is checked once more after the
    // last sleep.
    for (int i = 0; i < 200 && ! condition(); ++i)
        juce::Thread::sleep (25);
    return condition();
}

TEST (OutsideProgram, StartsWithItsArgumentsAndNoneOfOurDescriptorsAndIsReaped)
{
    Scripts scripts;
    const auto noted = scripts.dir.getChildFile ("noted.txt");

    // A descriptor this process holds open without close-on-exec, as the display's or the sound
    // server's connection may be.
    const auto held = scripts.dir.getChildFile ("held");
    held.create();
    const int opened = open (held.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (opened, 0);
    // Descriptor 200 is a fixed number the script can look for; the dup2 copy has no close-on-exec
    // flag.
    ASSERT_EQ (dup2 (opened, 200), 200);
    close (opened);

    // The script writes its first two arguments, and whether descriptor 200 reached it, into
    // noted.txt.
    const auto program = scripts.script ("note", "#!/bin/sh\nif [ -e /proc/$$/fd/200 ]; then f=held; else f=free; fi\n"
                                                 "printf '%s|%s|%s' \"$1\" \"$2\" \"$f\" > '"
                                                     + noted.getFullPathName() + "'\n");
    const auto before = zombieChildren();
    // Shell metacharacters: the expected text below holds only if no shell expands the arguments.
    const juce::String tricky = "$(touch x) `y` ; & | * \"z\"";
    ASSERT_TRUE (outside::start ({ program.getFullPathName(), tricky, "two words" }));
    // Waits for the last field, so a file caught half written is not compared.
    ASSERT_TRUE (waitFor ([&] {
        const auto text = noted.loadFileAsString();
        return text.endsWith ("|free") || text.endsWith ("|held");
    }));
    EXPECT_EQ (noted.loadFileAsString(), tricky + "|two words|free");
    EXPECT_TRUE (waitFor ([&] { return zombieChildren() <= before; })) << "the ended program stays a zombie";
    close (200);
}

TEST (OutsideProgram, AProgramThatCannotRunIsReported)
{
    Scripts scripts;
    const auto before = zombieChildren();
    const auto fine = scripts.script ("fine", "#!/bin/sh\nexit 0\n");
    EXPECT_TRUE (outside::start ({ fine.getFullPathName() }));

    // Each fails in its own way: no execute permission, a missing interpreter, no "#!" line, no
    // file, a folder.
    const juce::File cannot[] {
        scripts.script ("not-allowed", "#!/bin/sh\nexit 0\n", false),
        scripts.script ("no-interpreter", "#!/no/such/shell\nexit 0\n"),
        scripts.script ("not-a-program", "just words\n"),
        scripts.dir.getChildFile ("missing"),
        scripts.dir, // a folder
    };
    for (const auto& file : cannot)
        EXPECT_FALSE (outside::start ({ file.getFullPathName() })) << file.getFileName();
    EXPECT_FALSE (outside::start ({}));
    EXPECT_FALSE (outside::start ({ "relative/path" }));

    EXPECT_TRUE (waitFor ([&] { return zombieChildren() <= before; }));
    EXPECT_EQ (outside::findOnPath ("sh").getFileName(), "sh");
    EXPECT_EQ (outside::findOnPath ("no-such-program-here"), juce::File());
    EXPECT_EQ (outside::findOnPath ("../sh"), juce::File());
}
} // namespace

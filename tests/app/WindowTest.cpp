#include "app/WindowHarness.h"
#include "app/HandOverMessage.h"
#include "model/GivenPath.h"
#include "model/RigKeys.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The windowed program on a virtual display, one behaviour a test.
class WindowTest : public WindowHarness
{
protected:
    // The main component's status line: a band across the design below the header's keys.
    static inline const juce::Rectangle<float> statusLine { 0.0f, 44.0f, 1180.0f, 22.0f };

    static constexpr auto everyButtonAndResizable =
        "ZUNO WINDOW  native yes  close yes  minimise yes  zoom yes  edges resize yes  bounds ";
};

// A terminal whose output is held, as Ctrl-S in a terminal holds it: whatever writes into it
// waits there until it is let go.
class HeldTerminal
{
public:
    HeldTerminal()
    {
        controller = posix_openpt (O_RDWR | O_NOCTTY);
        if (controller < 0 || grantpt (controller) != 0 || unlockpt (controller) != 0)
            return;
        path = ptsname (controller);
        terminal = open (path.toRawUTF8(), O_RDWR | O_NOCTTY);
        if (terminal >= 0 && tcflow (terminal, TCOOFF) != 0)
            close (std::exchange (terminal, -1));
    }
    ~HeldTerminal()
    {
        letGo();
        for (const auto fd : { terminal, controller })
            if (fd >= 0)
                close (fd);
    }

    bool ready() const { return terminal >= 0; }
    juce::File file() const { return juce::File (path); }
    void letGo() const
    {
        if (terminal >= 0)
            tcflow (terminal, TCOON);
    }

    // Whether the process has it open now.
    bool isOpenIn (int processId) const
    {
        for (const auto& fd :
             juce::File ("/proc/" + juce::String (processId) + "/fd")
                 .findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            if (fd.getLinkedTarget() == file())
                return true;
        return false;
    }

private:
    int controller = -1, terminal = -1;
    juce::String path;

    HeldTerminal (const HeldTerminal&) = delete;
    HeldTerminal& operator= (const HeldTerminal&) = delete;
};

// A start with no display at all.
class WindowlessStart : public WindowHarness
{
protected:
    bool needsDisplay() const override { return false; }
};

TEST_F (WindowTest, AFirstStartPlaysTheFirstCompleteFactoryRigAndSavesItOnSigterm)
{
    ASSERT_TRUE (start());
    const auto result = stop (SIGTERM);
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.contains (everyButtonAndResizable)) << result.out;
    // alsa-lib's own error lines ("open /dev/snd/seq failed" without a MIDI sequencer) stay off it.
    EXPECT_FALSE (result.err.contains ("ALSA lib")) << result.err;

    // The settings and the rig, with its products' states, are in the data folder.
    EXPECT_TRUE (settingsFile().existsAsFile());
    EXPECT_FALSE (home->home().getChildFile ("Hylex").exists()); // not in the framework's default place
    const auto rig = lastRig();
    ASSERT_TRUE (rig.hasType (keys::RIG)) << lastRigFile().loadFileAsString();
    EXPECT_EQ (rig[keys::name].toString(), "AGUA PRIMERA");
    const auto fields = rig.getChildWithName (keys::FIELDS);
    ASSERT_EQ (fields.getNumChildren(), 2);
    for (const auto& field : fields)
        EXPECT_TRUE (field[keys::state].toString().isNotEmpty()) << field[keys::product].toString();
}

TEST_F (WindowTest, ADraggedSizeIsStoredAsTheScaleOnceItRests)
{
    ASSERT_TRUE (start());

    // 1000 x 720 shows the design at min (1000 / 1180, 720 / 720).
    resize (1000, 720);
    const auto scale = 1000.0 / 1180.0;
    const auto scaleStored = [&] { return std::abs (stored ("scale").getDoubleValue() - scale) < 1.0e-6; };
    EXPECT_TRUE (waitUntil (scaleStored)) << "stored scale " << stored ("scale");

    EXPECT_EQ (stop().exitCode, 0);
    EXPECT_TRUE (scaleStored()) << "stored scale " << stored ("scale");
}

TEST_F (WindowTest, ALaterStartRestoresTheLastRigAndItsFileAtTheScaleFittedToTheDisplay)
{
    // The rig of the last exit, with a product it must host again, and the user's rig file.
    ASSERT_TRUE (lastRigFile().create());
    ASSERT_TRUE (lastRigFile().replaceWithText (
        "<RIG name=\"KEPT\" tempo=\"100.0\"><FIELDS>"
        "<FIELD uid=\"00000000a1\" product=\"ZUNO VELDAN\" format=\"VST3\" kind=\"INSTRUMENT\" on=\"1\" level=\"0.5\"/>"
        "</FIELDS></RIG>"));
    const auto mine = work.getChildFile ("mine.brenola");
    store ("rigFile", mine.getFullPathName());
    store ("scale", 2.0);

    // Scale 2 on the 1920 x 1080 display: min (1904 / 1180, 1016 / 720) = 1.4111, 1665 x 1016.
    ASSERT_TRUE (start());
    EXPECT_TRUE (waitUntil ([&] { return mainWindowBounds().getWidth() == 1665; })) << mainWindowBounds().toString();
    EXPECT_EQ (mainWindowBounds().getHeight(), 1016);

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    const auto rig = lastRig();
    EXPECT_EQ (rig[keys::name].toString(), "KEPT");
    EXPECT_EQ ((double) rig[keys::tempo], 100.0);
    const auto field = rig.getChildWithName (keys::FIELDS).getChildWithProperty (keys::uid, "00000000a1");
    EXPECT_EQ (field[keys::product].toString(), "ZUNO VELDAN");
    EXPECT_TRUE (field[keys::state].toString().isNotEmpty()) << "the product was not hosted again";
    EXPECT_EQ (stored ("rigFile"), mine.getFullPathName());
}

TEST_F (WindowTest, ALaterStartHandsItsRigFileToTheRunningOneAndEnds)
{
    const auto handed = work.getChildFile ("Night Water.BRENOLA");
    ASSERT_TRUE (handed.replaceWithText ("<RIG name=\"NIGHT WATER\" tempo=\"96\"/>"));
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([&] { return painted (statusLine); })) << "the main window never drew itself";
    const auto before = picture (statusLine);

    const auto later = runToEnd ({ "Night Water.BRENOLA" });
    EXPECT_EQ (later.exitCode, 0);
    EXPECT_TRUE (later.out.isEmpty() && later.err.isEmpty()) << later.out << later.err;

    // The running one reads it on its message thread and says so on its status line.
    EXPECT_TRUE (waitUntil ([&] {
        const auto now = picture (statusLine);
        return VirtualDisplay::hasDrawing (now, now.getBounds()) && ! samePicture (now, before);
    })) << "the running program did not answer the hand-over";

    // Later starts one after another, each as soon as the one before has ended: every one is
    // taken (each leaves the pipe the answers come back through as the next one finds it).
    for (int i = 1; i <= 16; ++i)
    {
        const auto next = work.getChildFile ("Set " + juce::String (i) + ".brenola");
        ASSERT_TRUE (next.replaceWithText ("<RIG name=\"SET " + juce::String (i) + "\" tempo=\"96\"/>"));
        const auto ran = runToEnd ({ next.getFileName() });
        ASSERT_EQ (ran.exitCode, 0) << "start " << i << ": " << ran.err;
    }
    EXPECT_TRUE (waitForStatus ("RIG  |  SET 16  |  OPENED")) << statusLines().joinIntoString ("\n");

    // A name with a quote and a blank reaches it as it was given.
    const auto quoted = work.getChildFile ("Late\" Show.brenola");
    ASSERT_TRUE (quoted.replaceWithText ("<RIG name=\"LATE SHOW\" tempo=\"96\"/>"));
    EXPECT_EQ (runToEnd ({ quoted.getFileName() }).exitCode, 0);
    EXPECT_TRUE (waitForStatus ("RIG  |  LATE\" SHOW  |  OPENED")) << statusLines().joinIntoString ("\n");

    EXPECT_EQ (stop().exitCode, 0);
    EXPECT_EQ (lastRig()[keys::name].toString(), "LATE SHOW");
    EXPECT_EQ (stored ("rigFile"), quoted.getFullPathName());
}

TEST_F (WindowTest, ALaterStartsPathMeansWhatItMeansToTheSystemAndNothingWrittenIntoThePipeMakesItDeaf)
{
    // deep/a and "la", a link to it: for the system la/../rel.brenola is deep/rel.brenola.
    ASSERT_TRUE (work.getChildFile ("deep/a").createDirectory());
    ASSERT_EQ (symlink ("deep/a", work.getChildFile ("la").getFullPathName().toRawUTF8()), 0);
    const auto here = bytesOf (work);
    const auto rig = [] (const char* name) { return "<RIG name=\"" + juce::String (name) + "\" tempo=\"96\"/>"; };
    ASSERT_TRUE (work.getChildFile ("deep/rel.brenola").replaceWithText (rig ("REL")));
    ASSERT_TRUE (work.getChildFile ("rel.brenola").replaceWithText (rig ("WRONG")));
    ASSERT_TRUE (work.getChildFile ("-d.brenola").replaceWithText (rig ("DASH")));
    ASSERT_TRUE (work.getChildFile ("next.brenola").replaceWithText (rig ("NEXT")));
    const std::string latin1 = "caf\xe9";
    ASSERT_EQ (mkdir ((here + "/" + latin1).c_str(), 0755), 0);
    {
        std::ofstream named (here + "/" + latin1 + "/a.brenola");
        named << rig ("A").toStdString();
    }
    ASSERT_TRUE (start());

    const auto later = [&] (const std::string& argument) {
        ProgramRun run (runSetting(), ProgramRun::Bytes { { argument } });
        const auto result = run.finish (30000); // none of them hangs
        expectNoAssertions (result.out + result.err);
        return result;
    };
    struct Case
    {
        std::string argument;
        int exitCode;
        std::string said; // on standard error
        juce::String status;
    };
    const std::string notText = "a name in it is not text this program can take";
    const Case cases[] = {
        { "la/../rel.brenola", 0, "", "RIG  |  REL  |  OPENED" },
        { "-d.brenola", 0, "", "RIG  |  -D  |  OPENED" },
        { latin1 + "//a.brenola", 0, "", "RIG  |  A  |  OPENED" },
        { "next.brenola/", 1, "zuno brenola: can't use " + here + "/next.brenola/ (not a folder)\n", {} },
        { "missing/../next.brenola",
          1,
          "zuno brenola: can't use " + here + "/missing/../next.brenola (no such folder)\n",
          {} },
        { "voil\xe0.brenola", 1, "zuno brenola: can't use " + here + "/voil\xe0.brenola (" + notText + ")\n", {} },
    };
    const auto opened = [&] {
        int n = 0;
        for (const auto& line : statusLines())
            n += line.contains ("  |  OPENED (UNDO TAKES IT BACK)") ? 1 : 0;
        return n;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.argument);
        const auto before = opened();
        const auto result = later (c.argument);
        EXPECT_EQ (result.exitCode, c.exitCode);
        EXPECT_EQ (result.errBytes, c.said);
        if (c.status.isNotEmpty())
        {
            EXPECT_TRUE (waitUntil ([&] { return opened() == before + 1; }));
            EXPECT_TRUE (statusLines()[statusLines().size() - 1].contains (c.status))
                << statusLines().joinIntoString ("\n");
        }
    }

    // Written straight into the pipe, by anything of the user's: a message cut short, a header
    // that claims 2 GiB, fields that are no UTF-8. The next start is heard all the same.
    const auto header = [] (std::uint32_t length) {
        std::string h;
        for (const auto word : { handOver::mark, length })
            for (int i = 0; i < 4; ++i)
                h += static_cast<char> ((word >> (8 * i)) & 0xff);
        return h;
    };
    for (const auto& written : { header (1000) + std::string (25, 'x'), header (0x80000000u) + "abc",
                                 handOver::framed ({ "\xff\xfe", "/x/caf\xe9\xc0\x80.brenola" }) })
    {
        const auto pipe = ::open ((bytesOf (dataFolder()) + "/instance_in").c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE (pipe, 0);
        EXPECT_EQ (::write (pipe, written.data(), written.size()), (ssize_t) written.size());
        ::close (pipe);
        const auto next = later ("next.brenola");
        EXPECT_EQ (next.exitCode, 0) << next.err;
        EXPECT_TRUE (waitForStatus ("RIG  |  NEXT  |  OPENED")) << statusLines().joinIntoString ("\n");
        key ("ctrl+z"); // back, so that the next one shows again
        EXPECT_TRUE (waitForStatus ("UNDO  |  RIG")) << statusLines().joinIntoString ("\n");
    }

    // The rig handed over as la/../rel.brenola saves where it came from.
    ASSERT_EQ (later ("la/../rel.brenola").exitCode, 0);
    EXPECT_TRUE (waitUntil ([&] {
        int n = 0;
        for (const auto& line : statusLines())
            n += line.contains ("RIG  |  REL  |  OPENED") ? 1 : 0;
        return n == 2;
    }));
    key ("ctrl+s");
    EXPECT_TRUE (waitForStatus ("SAVED  |  REL  |  EVERY PRODUCT WITH ITS SOUND"))
        << statusLines().joinIntoString ("\n");
    EXPECT_EQ (stop().exitCode, 0);
    EXPECT_EQ (work.getChildFile ("rel.brenola").loadFileAsString(), rig ("WRONG"));
    EXPECT_NE (work.getChildFile ("deep/rel.brenola").loadFileAsString(), rig ("REL")); // saved anew
    EXPECT_EQ (stored ("rigFile"), work.getChildFile ("deep/rel.brenola").getFullPathName());
}

// A rig file whose name is not text, handed over and saved, then the program ended and started
// again: Ctrl+S writes that same file and no other, and the status line shows its name with a
// stand-in for each byte that is not text.
TEST_F (WindowTest, ARigFileNamedInBytesThatAreNotTextIsTheOneSavedAfterARestart)
{
    const auto here = bytesOf (work);
    const juce::String standIn = juce::String::charToString ((juce::juce_wchar) 0xfffd);
    struct Case
    {
        std::string name; // without the extension
        juce::String shown;
    };
    const Case cases[] { { "caf\xe9", "CAF" + standIn },
                         { std::string (20, '\xff'), juce::String::repeatedString (standIn, 20) } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        const auto path = here + "/" + c.name + ".brenola";
        const std::string handWritten = "<RIG name=\"HANDED\" tempo=\"96\"/>";
        {
            std::ofstream rig (path);
            rig << handWritten;
        }
        const auto filesHere = [&] {
            juce::StringArray names;
            for (const auto& file : work.findChildFiles (juce::File::findFilesAndDirectories, false))
                names.add (juce::String::toHexString (bytesOf (file).data(), (int) bytesOf (file).size()));
            names.sort (false);
            return names;
        };
        const auto before = filesHere();
        const auto contents = [&] {
            std::ifstream in (path);
            return std::string (std::istreambuf_iterator<char> (in), {});
        };

        ASSERT_TRUE (start());
        ProgramRun later (runSetting(), ProgramRun::Bytes { { c.name + ".brenola" } });
        EXPECT_EQ (later.finish (30000).exitCode, 0);
        EXPECT_TRUE (waitForStatus ("RIG  |  " + c.shown + "  |  OPENED")) << statusLines().joinIntoString ("\n");
        key ("ctrl+s");
        EXPECT_TRUE (waitForStatus ("SAVED  |  " + c.shown)) << statusLines().joinIntoString ("\n");
        EXPECT_NE (contents(), handWritten);
        EXPECT_EQ (stop().exitCode, 0);

        // Again, from the file as it was handed over: the next start saves it there once more.
        {
            std::ofstream rig (path);
            rig << handWritten;
        }
        ASSERT_TRUE (start());
        key ("ctrl+s");
        EXPECT_TRUE (waitForStatus ("SAVED  |  " + c.shown)) << statusLines().joinIntoString ("\n");
        EXPECT_TRUE (windowNamed ("SAVE THE RIG", 500).isEmpty());
        EXPECT_EQ (stop().exitCode, 0);
        EXPECT_NE (contents(), handWritten);
        EXPECT_EQ (filesHere(), before);
    }
}

// A later start from a working folder that was deleted: a relative path has nothing to count
// from, and is refused as the system refuses it; arguments that pass what one hand-over takes
// are said at once.
TEST_F (WindowTest, ALaterStartThatCannotHandItsArgumentsOverSaysWhyAtOnce)
{
    ASSERT_TRUE (work.getChildFile ("next.brenola").replaceWithText ("<RIG name=\"NEXT\" tempo=\"96\"/>"));
    ASSERT_TRUE (juce::File ("/next.brenola").exists() == false);
    ASSERT_TRUE (start());

    // The shell deletes the folder it stands in, then starts the program there.
    const auto gone = work.getChildFile ("gone");
    ASSERT_TRUE (gone.createDirectory());
    auto setting = runSetting();
    setting.folder = gone;
    setting.program = juce::File ("/bin/sh");
    ProgramRun fromGone (
        setting, ProgramRun::Bytes { { "-c", "rmdir \"$PWD\" && exec \"$0\" \"$@\"",
                                       ProgramRun::program().getFullPathName().toStdString(), "next.brenola" } });
    const auto refused = fromGone.finish (30000);
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_EQ (refused.errBytes, "zuno brenola: can't use next.brenola (no working folder to count it from)\n");

    // 3,000 rig files by name: more than one hand-over takes.
    std::vector<std::string> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back ("a set list of the whole tour, the night in the hall by the river, number " + std::to_string (i)
                        + ".brenola");
    ProgramRun tooMany (runSetting(), ProgramRun::Bytes { many });
    const auto said = tooMany.finish (30000);
    EXPECT_EQ (said.exitCode, 2);
    EXPECT_EQ (
        said.errBytes.rfind ("zuno brenola: too much to hand over to the running program: the arguments take ", 0), 0u)
        << said.errBytes;

    // The running one still takes the next start.
    EXPECT_EQ (runToEnd ({ "next.brenola" }).exitCode, 0);
    EXPECT_TRUE (waitForStatus ("RIG  |  NEXT  |  OPENED")) << statusLines().joinIntoString ("\n");
    EXPECT_EQ (stop().exitCode, 0);
}

TEST_F (WindowTest, ALaterStartWhileTheFirstSavesOnItsWayOutIsToldItWasNotTaken)
{
    const auto late = work.getChildFile ("Late.brenola");
    ASSERT_TRUE (late.replaceWithText ("<RIG name=\"LATE\" tempo=\"90\"/>"));
    ASSERT_TRUE (start());

    // The settings now go into a held terminal: the exit's save waits there.
    const HeldTerminal terminal;
    ASSERT_TRUE (terminal.ready());
    settingsFile().deleteFile();
    ASSERT_TRUE (terminal.file().createSymbolicLink (settingsFile(), true));
    program->sendSignal (SIGTERM);
    ASSERT_TRUE (waitUntil ([&] { return terminal.isOpenIn (program->processId()); })) << "the exit never saved";

    const auto later = runToEnd ({ late.getFullPathName() });
    EXPECT_EQ (later.exitCode, 1);
    EXPECT_TRUE (later.err.contains ("zuno brenola: the program is just ending and did not take this start"))
        << later.err;

    terminal.letGo();
    const auto result = awaitEnd();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (lastRig()[keys::name].toString(), "AGUA PRIMERA");
}

TEST_F (WindowTest, ADataFolderThatTakesNoFileIsSaidAtStartAndToALaterStart)
{
    // As the super-user, whom no permission stops, a link into /sys, where even it makes nothing.
    const auto asRoot = getuid() == 0;
    const juce::File system ("/sys/kernel");
    if (asRoot && ! system.isDirectory())
        GTEST_SKIP() << "no /sys here";
    ASSERT_TRUE (dataFolder().getParentDirectory().createDirectory());
    ASSERT_TRUE (asRoot ? system.createSymbolicLink (dataFolder(), false) : dataFolder().createDirectory().wasOk());
    const struct Tidy
    {
        juce::File folder;
        bool link;
        ~Tidy() { link ? (void) folder.deleteFile() : (void) folder.setReadOnly (false); }
    } tidy { dataFolder(), asRoot };
    if (! asRoot)
    {
        ASSERT_TRUE (dataFolder().setReadOnly (true));
    }

    ASSERT_TRUE (start());
    EXPECT_TRUE (
        waitForStatus ("THE DATA FOLDER CANNOT BE WRITTEN  |  THE SETTINGS AND THE LAST RIG WILL NOT BE KEPT  |  "
                       + dataFolder().getFullPathName()))
        << statusLines().joinIntoString ("\n");

    const auto later = runToEnd ({ "Any.brenola" });
    EXPECT_EQ (later.exitCode, 1);
    EXPECT_TRUE (later.err.contains ("zuno brenola: the program is already running but cannot be handed anything: its "
                                     "data folder "
                                     + dataFolder().getFullPathName() + " cannot be written"))
        << later.err;

    EXPECT_EQ (stop().exitCode, 1); // and at the exit it says what was not kept
}

TEST_F (WindowTest, AStartWithAModeSwitchRunsBesideTheWindow)
{
    ASSERT_TRUE (start());
    const auto list = runToEnd ({ "--list" });
    EXPECT_EQ (list.exitCode, 0);
    EXPECT_TRUE (list.out.contains ("ZUNO VELDAN")) << list.out;

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
}

TEST_F (WindowTest, ALastRigThatDoesNotReadIsKeptAsideAndAFactoryRigStartsWithoutTheRigFile)
{
    ASSERT_TRUE (lastRigFile().create());
    ASSERT_TRUE (lastRigFile().replaceWithText ("not a rig"));
    store ("rigFile", work.getChildFile ("mine.brenola").getFullPathName());

    ASSERT_TRUE (start());
    const auto aside = dataFolder().getChildFile ("last unreadable.brenola");
    EXPECT_EQ (aside.loadFileAsString(), "not a rig");
    EXPECT_TRUE (waitForStatus ("THE LAST RIG COULD NOT BE READ  |  KEPT AS " + aside.getFullPathName()))
        << statusLines().joinIntoString ("\n");

    // SIGHUP (its terminal went) ends it in order too; the factory rig is not saved as the user's file.
    EXPECT_EQ (stop (SIGHUP).exitCode, 0);
    EXPECT_EQ (lastRig()[keys::name].toString(), "AGUA PRIMERA");
    EXPECT_EQ (stored ("rigFile"), "");
}

TEST_F (WindowTest, SettingsOrAPluginListThatDoNotReadAreKeptAsideAndSaidAndTheProgramStarts)
{
    // The settings with an entity that names itself took every start down; a pipe in the place of
    // the plug-in list held it for ever.
    const auto settingsAside = dataFolder().getChildFile ("settings unreadable.xml");
    const auto listAside = dataFolder().getChildFile ("plugins unreadable.xml");
    const juce::String selfReference = "<!DOCTYPE PROPERTIES [<!ENTITY a \"x&a;\">]><PROPERTIES>&a;</PROPERTIES>";

    ASSERT_TRUE (dataFolder().createDirectory());
    ASSERT_TRUE (settingsFile().replaceWithText (selfReference));
    ASSERT_TRUE (start());
    EXPECT_TRUE (waitForStatus ("THE SETTINGS COULD NOT BE READ  |  KEPT AS " + settingsAside.getFullPathName()))
        << statusLines().joinIntoString ("\n");
    auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (settingsAside.loadFileAsString(), selfReference);
    EXPECT_EQ (lastRig()[keys::name].toString(), "AGUA PRIMERA");
    EXPECT_EQ (stored ("rigFile"), ""); // settings written anew

    const auto list = dataFolder().getChildFile ("plugins.xml");
    ASSERT_TRUE (list.deleteFile());
    ASSERT_EQ (mkfifo (list.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (start());
    EXPECT_TRUE (waitForStatus ("THE PLUG-IN LIST COULD NOT BE READ  |  KEPT AS " + listAside.getFullPathName()))
        << statusLines().joinIntoString ("\n");
    result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (listAside.exists());
    EXPECT_TRUE (list.existsAsFile() && list.getSize() > 0); // found again and written anew
    EXPECT_EQ (lastRig()[keys::name].toString(), "AGUA PRIMERA");
}

TEST_F (WindowTest, UnderAFileSizeLimitSaveATakeAndTheExitSaySoAndNeverPairTheLastRigWithAnotherRigsFile)
{
    // The last exit's rig and its file; then a rig too big for what is left on the disk comes in.
    ASSERT_TRUE (lastRigFile().create());
    ASSERT_TRUE (lastRigFile().replaceWithText ("<RIG name=\"DELTA\" tempo=\"120\"/>"));
    store ("rigFile", work.getChildFile ("delta.brenola").getFullPathName());
    const auto big = work.getChildFile ("Big.brenola");
    const auto bigText = "<RIG name=\"BIG\" note=\"" + juce::String::repeatedString ("water ", 8000) + "\"/>";
    ASSERT_TRUE (big.replaceWithText (bigText));

    // A limit on the size of a file (ulimit -f), with the signal it sends at its default: a
    // write past it must fail as on a full disk, never end the program.
    fileSizeLimitKb = 32;
    ASSERT_TRUE (startSound());
    ASSERT_TRUE (start());
    EXPECT_EQ (runToEnd ({ big.getFullPathName() }).exitCode, 0);
    ASSERT_TRUE (waitForStatus ("BIG")) << statusLines().joinIntoString ("\n");

    key ("ctrl+s");
    EXPECT_TRUE (waitForStatus ("COULD NOT SAVE  |  " + big.getFullPathName())) << statusLines().joinIntoString ("\n");
    EXPECT_EQ (big.loadFileAsString(), bigText);

    // A take fills 32 KB in a tenth of a second.
    const auto recAt = armRec();
    ASSERT_GT (recAt, 0.0f) << statusLines().joinIntoString ("\n");
    key ("space"); // PLAY: the take starts on bar 1
    juce::Thread::sleep (1500);
    click ({ recAt, 29.0f });
    EXPECT_TRUE (waitForStatus ("CUT SHORT")) << statusLines().joinIntoString ("\n");

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.err.contains ("zuno brenola: could not save the rig in " + lastRigFile().getFullPathName()))
        << result.err;

    // The old last rig stays, and no longer names delta.brenola, nor the big rig's file: SAVE
    // after the next start asks where to write.
    EXPECT_EQ (lastRig()[keys::name].toString(), "DELTA");
    EXPECT_EQ (stored ("rigFile"), "");
}

TEST_F (WindowTest, TheSettingsAreWrittenAgainWhenTheDataFolderWent)
{
    // Settings of an earlier run, which this one does not change.
    store ("scale", 1.0);
    store ("rigFile", "");
    ASSERT_TRUE (start());
    ASSERT_TRUE (dataFolder().deleteRecursively());
    EXPECT_EQ (stop().exitCode, 0);
    EXPECT_TRUE (settingsFile().existsAsFile());
    EXPECT_EQ (stored ("scale"), "1.0");
    EXPECT_EQ (lastRig()[keys::name].toString(), "AGUA PRIMERA");
}

// The data folder can no longer be written as the session ends (made immutable under the running
// program): the end names each file it did not write, the settings and the last rig after them,
// and ends with exit code 1.
TEST_F (WindowTest, AnEndThatCannotWriteTheDataFolderNamesTheSettingsAndTheLastRig)
{
    ASSERT_TRUE (start());
    const auto path = dataFolder().getFullPathName().toStdString();
    if (std::system (("chattr +i '" + path + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no immutable folders here (chattr, or not the super-user)";
    struct Undo
    {
        std::string path;
        ~Undo() { [[maybe_unused]] const auto undone = std::system (("chattr -i '" + path + "'").c_str()); }
    } undo { path };

    const auto result = stop();
    EXPECT_EQ (result.signal, 0) << result.err;
    EXPECT_EQ (result.exitCode, 1) << result.err;
    for (const auto& file : { settingsFile(), lastRigFile() })
        EXPECT_TRUE (result.err.contains ("zuno brenola: could not save the "
                                          + juce::String (file == settingsFile() ? "settings" : "rig") + " in "
                                          + file.getFullPathName() + " ("))
            << result.err;
    EXPECT_FALSE (lastRigFile().exists());
}

TEST_F (WindowTest, AProductsWindowOpensInsideTheApplication)
{
    // The application runs in a child test program on this display (see ProductWindowUnderX).
    auto inside = runSetting();
    inside.program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    inside.environment.set (
        "BRENOLA_WINDOW_SHOTS",
        juce::File::getCurrentWorkingDirectory().getChildFile ("window-test-output").getFullPathName());
    const auto result =
        ProgramRun::run (inside, { "--gtest_filter=ProductWindowUnderX.*", "--gtest_also_run_disabled_tests" });
    EXPECT_EQ (result.exitCode, 0) << result.out << result.err;
    expectNoAssertions (result.err);
    EXPECT_TRUE (result.out.contains ("[  PASSED  ] 1 test")) << result.out;
    EXPECT_TRUE (result.out.contains ("ZUNO WINDOW  native yes  close yes  minimise yes  zoom yes  edges resize no"))
        << result.out; // the stand-in's editor is not resizable
}

TEST_F (WindowTest, TheLastProductAndItsWindowGoAfterEveryCallbackOfTheirRound)
{
    // The application runs in a child test program on this display (see ProductEndUnderX).
    auto inside = runSetting();
    inside.program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto result =
        ProgramRun::run (inside, { "--gtest_filter=ProductEndUnderX.*", "--gtest_also_run_disabled_tests" });
    EXPECT_EQ (result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE (result.out.contains ("[  PASSED  ] 1 test")) << result.out;
    EXPECT_FALSE (result.err.contains ("JUCE Assertion failure")) << result.err;
}

TEST_F (WindowTest, ClicksLandOnTheDesignWhereTheWindowShowsIt)
{
    // What clicks in window tests rely on: a point of the design is where the main component draws it.
    ASSERT_TRUE (start());
    resize (1500, 720); // the design at scale 1, centred: 160 pixels free on either side
    ASSERT_TRUE (waitUntil ([&] { return mainWindowBounds().getWidth() == 1500; })) << mainWindowBounds().toString();
    const auto window = mainWindowBounds();
    EXPECT_EQ (onScreen (juce::Rectangle<float> (0.0f, 0.0f, 1180.0f, 720.0f)), window.reduced (160, 0));

    click ({ 590.0f, 360.0f });
    const auto pointer = display->run ({ "xdotool", "getmouselocation", "--shell" });
    EXPECT_TRUE (pointer.contains ("X=" + juce::String (window.getCentreX()) + "\n")) << pointer;
    EXPECT_TRUE (pointer.contains ("WINDOW=" + mainWindow() + "\n")) << pointer;
    EXPECT_EQ (stop().exitCode, 0);
}

TEST_F (WindowlessStart, WithoutADisplayItSaysSoOnOneLineAndEndsWithCode1)
{
    const auto result = runToEnd ({}, false);
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.out.isEmpty());
    EXPECT_EQ (juce::StringArray::fromLines (result.err.trim()).size(), 1) << result.err;
    EXPECT_TRUE (result.err.contains ("display"));
}
} // namespace

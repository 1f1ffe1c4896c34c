/*
 * These tests check three ways a later start's command line reaches the running instance.
 * InstanceLink::withAbsolutePaths turns arguments into absolute paths against a given folder and
 * collects the ones it refuses. handOver::Reader rebuilds framed messages from chunks stamped with
 * a millisecond time and must recover from junk. A live InstanceLink's request pipe, after raw
 * bytes are written into it, must still answer a framed request with "taken" and pass the path to
 * onCommandLine. Folder gives each test a scratch directory named by its resolved path.
 */
#include "app/HandOverMessage.h"
#include "app/InstanceLink.h"
#include "model/GivenPath.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zuno::brenola;

namespace
{
// A throw-away folder, by its real path, with deep/a and "la", a link to it.
struct Folder
{
    // The expected paths are built from the realpath of the new folder, so they match what the
    // system resolves even when the temp directory itself lies behind a link.
    Folder()
    {
        const auto made = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("brenola-link-" + juce::Uuid().toString());
        made.getChildFile ("deep/a").createDirectory();
        // realpath with a null buffer returns memory from malloc, hence std::free as the deleter;
        // if it fails, the unresolved name is used instead.
        std::unique_ptr<char, decltype (&std::free)> real (::realpath (made.getFullPathName().toRawUTF8(), nullptr),
                                                           &std::free);
        path = real != nullptr ? real.get() : made.getFullPathName().toStdString();
        dir = juce::File (made.getFullPathName());
        // The link's target is relative to the folder holding it, so "la" leads to path/deep/a and
        // "la/.." means path/deep, not path.
        [[maybe_unused]] const auto linked = symlink ("deep/a", (path + "/la").c_str());
    }
    ~Folder() { dir.deleteRecursively(); }

    std::string path;
    juce::File dir;
};

// Builds Arguments elements from byte literals that are not UTF-8, such as "caf\xe9", keeping each
// byte as written.
std::string bytes (const char* text) { return text; }

TEST (InstanceLink, AHandedOverCommandLineNamesFilesAsTheSystemResolvesThem)
{
    // Each argument stays one, whatever it holds; only the program's own switches are switches,
    // every other argument a path, taken as the system takes it.
    const Folder folder;
    const auto here = folder.path;
    struct Case
    {
        // given is the incoming command line, sent the expected result, and refused the expected
        // number of arguments put into the refused list.
        Arguments given, sent;
        size_t refused;
    };
    // Worked case: "la/../old.brenola" goes through la to deep/a, and ".." then leads to deep,
    // giving here/deep/old.brenola. The empty argument after "--rescan" is dropped without being
    // counted as refused. Each case with one refused argument expects an empty result.
    const Case cases[] = {
        { { "night.brenola" }, { here + "/night.brenola" }, 0 },
        { { "My Rig.BRENOLA" }, { here + "/My Rig.BRENOLA" }, 0 },
        { { "a\"b.brenola", "x y.brenola" }, { here + "/a\"b.brenola", here + "/x y.brenola" }, 0 },
        { { "\"quoted.brenola\"" }, { here + "/\"quoted.brenola\"" }, 0 },
        { { "la/../old.brenola" }, { here + "/deep/old.brenola" }, 0 }, // the system's "..", not the text's
        { { "deep/./a//b.brenola" }, { here + "/deep/a/b.brenola" }, 0 },
        { { "/elsewhere/b.brenola" }, { "/elsewhere/b.brenola" }, 0 },
        { { "--rescan", "", "x.brenola" }, { "--rescan", here + "/x.brenola" }, 0 },
        { { "-d.brenola" }, { here + "/-d.brenola" }, 0 },
        { { "--d.brenola", "--LIST" }, { here + "/--d.brenola", here + "/--LIST" }, 0 },
        { { "~x.brenola" }, { here + "/~x.brenola" }, 0 },
        { { bytes ("caf\xe9//a.brenola") }, { here + bytes ("/caf\xe9/a.brenola") }, 0 },
        { { "x.brenola/" }, {}, 1 },           // a folder's name
        { { "missing/../x.brenola" }, {}, 1 }, // ".." after a folder that is not there
        { { bytes ("voil\xe0.brenola") }, {}, 1 },
        { {}, {}, 0 },
    };
    for (const auto& c : cases)
    {
        // The trace names the first argument, or nothing for the empty case, so front() is never
        // called on an empty list.
        SCOPED_TRACE (c.given.empty() ? std::string() : c.given.front());
        std::vector<std::string> refused;
        EXPECT_EQ (InstanceLink::withAbsolutePaths (c.given, here, &refused), c.sent);
        EXPECT_EQ (refused.size(), c.refused);
    }
}

//==================================================================================================
std::string header (std::uint32_t word0, std::uint32_t word1)
{
    // Eight bytes, each word least significant byte first: for example 1000 (0x3e8) becomes e8 03
    // 00 00.
    std::string h;
    for (const auto word : { word0, word1 })
        for (int i = 0; i < 4; ++i)
            h += static_cast<char> ((word >> (8 * i)) & 0xff);
    return h;
}

TEST (HandOverReader, ReadsEveryFieldByItsLengthAndHearsTheNextMessageWhateverCameBefore)
{
    using namespace handOver;
    const Fields next { "0123456789abcdef", "/home/me/next.brenola" };
    const Fields odd { bytes ("\xff\xfe\x80"), bytes ("caf\xe9"), "", bytes ("\xc0\x80") };
    // The header claims 1000 bytes, but only 25 follow, so the reader is left waiting on a body
    // that never completes.
    const auto cut = header (mark, 1000) + std::string (25, 'x');
    struct Step
    {
        std::string bytes;
        std::uint32_t at;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> before;
    };
    const Case cases[] = {
        { "nothing", {} },
        { "fields that are no UTF-8", { { framed (odd), 0 } } },
        { "a message cut short", { { cut, 0 } } },
        { "a message cut short, the next right behind it", { { cut, 0 }, { framed (next), 30 } } },
        { "a header that claims 2 GiB", { { header (mark, 0x80000000u) + "abc", 0 } } },
        { "a header that claims 4 GiB - 1", { { header (mark, 0xffffffffu), 0 } } },
        { "bytes that are no message", { { "hello, is anybody there?", 0 } } },
        { "half a mark", { { header (mark, 5).substr (0, 2), 0 } } },
        { "an empty message", { { header (mark, 0), 0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Reader reader;
        std::vector<Fields> heard;
        // Each step is stamped 1000 + at ms; t keeps the last stamp so the later takes continue
        // from it.
        std::uint32_t t = 1000;
        for (const auto& step : c.before)
            for (auto& m : reader.take (step.bytes.data(), step.bytes.size(), t = 1000 + step.at))
                heard.push_back (m);
        // This case is one whole framed message, so it must be heard at once and byte for byte. It
        // is then cleared so the final check sees only next.
        if (c.what == std::string ("fields that are no UTF-8"))
        {
            ASSERT_EQ (heard.size(), 1u);
            EXPECT_EQ (heard[0], odd);
            heard.clear();
        }

        // The next start, a little later: heard within the patience the reader has.
        const auto message = framed (next);
        for (auto& m : reader.take (message.data(), message.size(), t += 100))
            heard.push_back (m);
        // Takes with no bytes only advance the clock by 100 ms each. They stop once something is
        // heard or 2 * patienceMs has passed, which lets a reader stuck on a cut message give it
        // up and find next.
        for (std::uint32_t waited = 0; waited <= 2 * patienceMs && heard.empty(); waited += 100)
            for (auto& m : reader.take (nullptr, 0, t += 100))
                heard.push_back (m);
        ASSERT_FALSE (heard.empty());
        EXPECT_EQ (heard.back(), next);
        // Even after a header claiming 4 GiB - 1, the reader may hold no more than one header and
        // the largest message.
        EXPECT_LE (reader.holding(), headerBytes + largestMessage);
    }
}

//==================================================================================================
// The running instance's end of the pipe, with whatever anyone writes straight into it.
class InstancePipe : public ::testing::Test
{
protected:
    // The link is started with no arguments and must report itself as the first instance, so the
    // request pipe exists and this object reads it.
    void SetUp() override
    {
        link = std::make_unique<InstanceLink> (folder.dir.getChildFile ("data"));
        ASSERT_EQ (link->start ({}), InstanceLink::Start::first);
        link->onCommandLine = [this] (const Arguments& a) { handed.push_back (a); };
        ASSERT_TRUE (link->requestPipe().exists());
    }

    bool write (const std::string& raw) const
    {
        // Opening a FIFO for writing with O_NONBLOCK fails when nothing has it open for reading,
        // so false here also means the instance is not listening.
        const auto fd = ::open (link->requestPipe().getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        const auto n = ::write (fd, raw.data(), raw.size());
        ::close (fd);
        // Counts as written only if the whole buffer went in one write.
        return n == (ssize_t) raw.size();
    }

    // A later start's request and the answer to it, as the program's own later start reads it.
    std::string ask (const std::string& id, const std::string& path, int timeoutMs) const
    {
        // The answers pipe's name is the request pipe's name less its last three characters, plus
        // "_out".
        const auto answers = (link->requestPipe().getFullPathName().dropLastCharacters (3) + "_out").toStdString();
        // It is opened for reading and writing before the request is sent, so the open does not
        // wait for a writer and the answer cannot arrive before the pipe is open.
        const auto fd = ::open (answers.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0 || ! write (handOver::framed ({ id, path })))
            return "not sent";
        handOver::Reader reader;
        std::string answer;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        // Polls in 50 ms steps until the deadline. Only a two-field message whose first field is
        // this request's id counts as the answer, and other traffic is skipped.
        while (answer.empty() && juce::Time::getMillisecondCounter() < deadline)
        {
            pollfd ready { fd, POLLIN, 0 };
            char piece[256];
            if (::poll (&ready, 1, 50) > 0)
                if (const auto n = ::read (fd, piece, sizeof (piece)); n > 0)
                    for (const auto& m : reader.take (piece, (size_t) n, juce::Time::getMillisecondCounter()))
                        if (m.size() == 2 && m[0] == id)
                            answer = m[1];
        }
        ::close (fd);
        // The distinct texts "not sent" and "no answer" show in a failed expectation which stage
        // went wrong.
        return answer.empty() ? "no answer" : answer;
    }

    Folder folder;
    std::unique_ptr<InstanceLink> link;
    std::vector<Arguments> handed;
};

TEST_F (InstancePipe, BytesWrittenStraightIntoItLeaveItUnharmedAndTheNextStartIsHeard)
{
    const auto cut = header (handOver::mark, 1000) + std::string (25, 'x');
    struct Case
    {
        const char* what;
        std::string written;
    };
    const Case cases[] = {
        { "fields that are no UTF-8", handOver::framed ({ bytes ("\xff\xfe\x80\xc0"), bytes ("/x/caf\xe9\xc0\x80") }) },
        { "a message cut short", cut },
        { "a header that claims 2 GiB", header (handOver::mark, 0x80000000u) + "abc" },
        { "bytes that are no message", "no message at all" },
    };
    // n makes each case's id and path unique, so handed.back() can only match the path sent for
    // this case.
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (write (c.written));
        juce::Thread::sleep (50); // the next start comes a moment later
        const auto id = "id" + std::to_string (++n);
        const auto path = folder.path + "/next " + std::to_string (n) + ".brenola";
        EXPECT_EQ (ask (id, path, 8000), "taken");
        // Checks for up to 100 rounds of 10 ms, pumping the message loop between checks, until the
        // last handed command line is this case's path.
        for (int i = 0; i < 100 && (handed.empty() || handed.back() != Arguments { path }); ++i)
        {
            juce::Thread::sleep (10);
            zuno::brenola::test::pumpMessages();
        }
        ASSERT_FALSE (handed.empty());
        EXPECT_EQ (handed.back(), Arguments { path });
    }
}
} // namespace

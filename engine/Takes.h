#pragma once

#include "engine/Announcer.h"

#include "nodes/TakeWriter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace zuno::brenola
{
class Engine;

// Takes, the engine's part: one WAV file per field that makes sound and one of the whole mix,
// in a new folder per take, holding the sound of whole bars: with a lookahead, the sound of a bar
// line comes out that much after it, and so do the take's first and last samples.
//
// The message thread starts, cancels and ends takes and finishes them (closing the files and
// saying how it went); the audio thread moves the state on at bar lines (step) and hands samples
// to the writers; the take thread writes the files. state() and samples() may be read anywhere.
class Takes
{
public:
    enum class State
    {
        idle,      // no take
        armed,     // starts at the next bar line, or at bar 1 when the transport starts
        recording, // recording
        ending     // recording, and ending at the next bar line
    };

    explicit Takes (Engine& engine);
    ~Takes();

    State state() const { return current.load(); }
    juce::int64 samples() const { return written.load(); }       // samples of the take in progress
    const juce::String& lastFolder() const { return last; }      // the last finished take's folder
    const juce::String& currentFolder() const { return folder; } // the take in progress's folder
    double rateOfTake() const { return rate; }                   // the rate its files are written at
    bool writesMainOut() const { return mainOut.load() != nullptr; }

    // Message thread ---------------------------------------------------------------------------

    // Arms a new take in a new folder (never one that is there already), with a file for each
    // field that sounds and one for the main out. Only while there is no take. Until the take
    // begins, the stems follow the fields that sound (a rig that comes in gets its own); once it
    // records, a field that goes ends its stem and one that comes gets none, and the closing
    // line says so.
    void start (const juce::File& folder);

    // A take that has not begun goes, with everything it made.
    void cancel();

    // A recording take ends at the next bar line (true); an armed one is cancelled. Without
    // audio no bar line comes: a recording take ends here, with what it holds.
    bool stop();

    // REC, from a controller: starts a take named after the rig as its name stands, cancels an
    // armed one or ends a recording one (true: it ends on the next bar line).
    bool press();
    // The header's REC key: the same, with the rig's name trimmed of surrounding blanks for the
    // take's folder (and the key says when the take ends on the next bar line).
    bool pressKey()
    {
        const juce::ScopedValueSetter<bool> trim (trimmedName, true);
        return press();
    }

    // After the engine was prepared again: files opened at another rate are opened again at this
    // one, or a take that records ends here.
    void followRate();

    // The timer's turn: a take the audio thread ended is finished. Without audio, one asked to
    // end, or whose transport has stopped, ends here with what it holds (no block will end it).
    void tick();

    // Says when state() moved: at the engine's next tick (the audio thread moves it at bar
    // lines), or at once when a call from the message thread moved it.
    Announcer changes;

    // Ends whatever runs, at once (the program ends or the engine goes): a recording take is
    // finished, an armed one goes with its folder as a cancelled one does, without a line.
    void end();

    // Audio thread -----------------------------------------------------------------------------

    // A render pass begins and ends: a writer seen during a pass stays alive until it ends.
    void beginPass() { ++passes; }
    void endPass() { ++passes; }

    // Before the graph runs a chunk: moves the state at the chunk's bar line and works out which
    // part of it belongs to the take (range(); no stretch for none).
    void step();
    const TakeRange& range() const { return span; }

    // After the chunk has been rendered: its take part to the main out's file.
    void writeMain (const juce::AudioBuffer<float>& chunk);

private:
    friend struct TakesInside; // the tests' look inside

    // The stem of one field that sounds, numbered in rig order.
    struct Stem
    {
        juce::String uid, name;
        juce::AudioProcessorGraph::Node::Ptr node; // the field's node it was opened for; kept until finished
        std::unique_ptr<TakeWriter> writer;        // none when its file could not be opened
    };
    std::vector<Stem> fieldsThatSound() const; // the stems the rig would have now, without writers
    void openStems();
    void dropStems(); // only while armed and held: no block writes or begins the take
    void followFields();
    void letRunningPassFinish() const;
    juce::String unopenedNames() const;

    std::unique_ptr<TakeWriter> openWriter (const juce::String& name);
    void endHere(); // a take that records ends now, with what it holds
    void finish();
    void discard();
    void nameAfterItsStart(); // the folder of a take that recorded takes the rig and time it began with
    void hear (State was, State now, int from, int to); // the take's part of the chunk, at the outlets
    void tell();
    State told = State::idle;

    Engine& engine;
    juce::TimeSliceThread thread { "ZUNO BRENOLA take" };
    std::atomic<State> current { State::idle };
    std::atomic<juce::int64> written { 0 };
    std::atomic<bool> done { false };       // the audio thread ended a take: the timer finishes it
    std::atomic<juce::uint32> passes { 0 }; // odd while a render pass runs
    TakeRange span;                         // the part of this chunk that goes to the take
    std::atomic<double> beats { 0.0 };      // the beats of the take, each part at the tempo it played at

    // The audio thread's count of the samples it has rendered; the take's first and last bar lines
    // and the next sample of it to hand over, on the river's count (the sound of a sample of the
    // river comes out the lookahead later); and the samples of bars the take has run.
    juce::int64 at = 0, opensAt = 0, closesAt = 0, nextAt = 0, clocked = 0;
    // How far the sound runs behind the river, and from which sample on it runs `lookahead` behind
    // (before it, `lookaheadWas`), as the line-up's plans move it.
    int lookahead = 0, lookaheadWas = 0;
    juce::int64 lookaheadFrom = 0;
    juce::uint32 planSeen = 0;
    void followLookahead();
    void handOver (juce::int64 begin, juce::int64 end, int behind); // the take's part of chunk samples [begin, end)
    std::atomic<bool> sounding { false };   // the take began and the sound of its last bar line is still to come
    std::atomic<juce::int64> begunAt { 0 }; // when it began, in ms since 1970; 0 before
    std::atomic<bool> holding { false };    // an armed take waits: the rig is changing under its stems

    std::vector<Stem> stems;
    std::unique_ptr<TakeWriter> mainWriter;
    std::atomic<TakeWriter*> mainOut { nullptr }; // what the audio thread writes to; owned by mainWriter
    juce::Array<juce::File> files;                // the files this take created
    juce::String folder, last;
    bool open = false, madeFolder = false, mainUnopened = false;

    // What changed under the stems of a take that records, for its closing line.
    bool rigComing = false;      // another rig came in; the graph has not been built for it yet
    bool rigChanged = false;     // another rig came in during the take, and the stems did not follow
    juce::StringArray unstemmed; // fields that came in during the take, without a stem
    Announcer::Listening rigCameIn, graphBuilt;
    bool trimmedName = false; // the header's key presses: the folder takes the rig's name trimmed
    // A take REC armed is named after the rig that plays and the time it begins, once it has
    // ended; until then its folder has the name it was armed in.
    bool pressed = false, named = false, namedTrimmed = false;
    juce::String rigThatPlays;
    double rate = 0.0;

    JUCE_DECLARE_NON_COPYABLE (Takes)
};
} // namespace zuno::brenola

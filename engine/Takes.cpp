#include "engine/Takes.h"

#include "engine/Engine.h"
#include "model/Folders.h"
#include "model/GivenPath.h"
#include "model/WholeFile.h"
#include "nodes/FieldNode.h"

#include <limits>

// Takes: one WAV file per field that makes sound and one of the whole mix, in a new folder per
// take, starting and ending on bar lines. The audio thread only hands samples to the writers;
// the take thread writes the files.
namespace zuno::brenola
{
namespace
{
    const juce::String mainOutName ("MAIN OUT (THE WHOLE MIX)");

    // The folder itself when nothing of that name exists, else the first free "name (n)" beside it:
    // a take never writes into a folder it did not make.
    juce::File freshFolder (const juce::File& folder)
    {
        if (! folder.exists())
            return folder;
        for (int n = 2;; ++n)
        {
            const auto sibling =
                childOf (folder.getParentDirectory(), folder.getFileName() + " (" + juce::String (n) + ")");
            if (! sibling.exists())
                return sibling;
        }
    }
} // namespace

//==================================================================================================
Takes::Takes (Engine& e) : engine (e)
{
    // A rig that comes in (opened, handed over, a load undone or redone) replaces every field's
    // node, at the rebuild that follows: an armed take does not begin in between.
    rigCameIn = engine.rigCameIn.listen ([this] {
        if (! open)
            return;
        rigComing = true;
        if (current.load() == State::armed)
            holding = true;
    });
    graphBuilt = engine.graphBuilt.listen ([this] { followFields(); });
}

Takes::~Takes() { end(); }

void Takes::end()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A take that never began leaves nothing behind, as CANCEL leaves nothing; one that records
    // keeps what it has.
    if (current.exchange (State::idle) == State::armed)
        discard();
    else
        finish();
    thread.stopThread (2000);
}

namespace
{
    // A take's folder: the rig's name cut on a character boundary where the folder's name would
    // grow past what the disk takes in bytes, with room for the time and a " (n)" after it. It is
    // a folder the user sees: its name never begins with a dot or a blank, and a rig whose name
    // leaves nothing then is taken as a new rig.
    juce::String takeName (const juce::String& rig, bool trimmed, juce::int64 timeMs, const juce::File& folder)
    {
        const auto rigName = rig.toUpperCase();
        const auto time = " " + juce::Time (timeMs).formatted ("%Y-%m-%d %H.%M.%S");
        const auto room = longestNameIn (folder) - (int) time.getNumBytesAsUTF8() - 8;
        const auto shown = shownName (juce::File::createLegalFileName (trimmed ? rigName.trim() : rigName));
        return cutToBytes (shown.isNotEmpty() ? shown : juce::String ("NEW RIG"), room) + time;
    }
} // namespace

void Takes::start (const juce::File& wanted)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (current.load() != State::idle)
        return;

    finish();
    done = false;
    named = std::exchange (pressed, false);
    namedTrimmed = trimmedName;
    rigThatPlays = engine.rig[keys::name].toString();
    begunAt = 0;

    const auto dir = freshFolder (wanted);
    madeFolder = dir.createDirectory().wasOk() && dir.isDirectory();
    folder = dir.getFullPathName();
    files.clear();
    open = true;
    holding = false;
    rigComing = rigChanged = false;
    unstemmed.clear();

    if (! thread.isThreadRunning())
        thread.startThread();
    rate = engine.sampleRate.load() > 0.0 ? engine.sampleRate.load() : 48000.0;

    stems = fieldsThatSound();
    openStems();

    mainWriter = openWriter (mainOutName);
    mainUnopened = mainWriter == nullptr;
    mainOut = mainWriter.get();

    written = 0;
    beats = 0.0;
    auto expected = State::idle;
    current.compare_exchange_strong (expected, State::armed);

    if (engine.onStatus)
    {
        auto line =
            juce::String (engine.clock.playing.load() ? "REC  |  ARMED  |  THE TAKE STARTS ON THE NEXT BAR"
                                                      : "REC  |  ARMED  |  PRESS PLAY: THE TAKE STARTS ON BAR 1");
        if (! madeFolder)
            line << "  |  NOTHING CAN BE WRITTEN: THE FOLDER COULD NOT BE MADE";
        else if (const auto unopened = unopenedNames(); unopened.isNotEmpty())
            line << "  |  CANNOT WRITE " << unopened;
        engine.onStatus (line);
    }
}

std::vector<Takes::Stem> Takes::fieldsThatSound() const
{
    // Stems are numbered in rig order; a field whose file cannot be opened still uses up its number.
    std::vector<Stem> list;
    int number = 0;
    for (const auto& field : engine.rig.getChildWithName (keys::FIELDS))
    {
        const auto uid = field[keys::uid].toString();
        auto* node = engine.fieldNode (uid);
        if (node == nullptr || node->outputs() < 1)
            continue;

        ++number;
        auto name = juce::String (number).paddedLeft ('0', 2) + " " + shortName (field[keys::product].toString());
        if (props::fieldReturn.readFlag (field))
            name << " (RETURN)";
        list.push_back ({ uid, name, engine.graph.getNodeForId (engine.fieldNodes.at (uid).node), nullptr });
    }
    return list;
}

void Takes::openStems()
{
    for (auto& stem : stems)
    {
        auto* field = dynamic_cast<FieldNode*> (stem.node->getProcessor());
        stem.writer = openWriter (stem.name);
        if (field != nullptr && stem.writer != nullptr)
        {
            field->takeRange = &span;
            field->stemWriter = stem.writer.get();
        }
    }
}

void Takes::dropStems()
{
    for (const auto& stem : stems)
        if (auto* field = dynamic_cast<FieldNode*> (stem.node->getProcessor()))
            field->stemWriter = nullptr;
    letRunningPassFinish();
    for (const auto& stem : stems)
        if (auto* field = dynamic_cast<FieldNode*> (stem.node->getProcessor()))
            field->takeRange = nullptr;

    // Nothing was recorded into them: their files go, so that a stem of the same name can come.
    for (auto& stem : stems)
        if (stem.writer != nullptr)
        {
            const auto file = stem.writer->file;
            stem.writer.reset();
            files.removeFirstMatchingValue (file);
            file.deleteFile();
        }
    stems.clear();
}

// The graph was built again. While the take is armed its stems follow the fields that sound
// now; once it records, what changed under them is kept for the closing line.
void Takes::followFields()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto rigCame = std::exchange (rigComing, false);
    if (! open)
    {
        holding = false;
        return;
    }

    auto state = current.load();
    if (state == State::armed)
    {
        rigThatPlays = engine.rig[keys::name].toString();
        auto now = fieldsThatSound();
        const auto same =
            std::equal (now.begin(), now.end(), stems.begin(), stems.end(), [] (const Stem& a, const Stem& b) {
                return a.uid == b.uid && a.name == b.name && a.node == b.node;
            });
        if (! same)
        {
            // Held, the take cannot begin; once a block that may have begun it has passed, the
            // state says whether it did.
            holding = true;
            letRunningPassFinish();
            if (current.load() == State::armed)
            {
                dropStems();
                stems = std::move (now);
                openStems();
                holding = false;
                return;
            }
        }
        state = current.load();
    }
    holding = false;
    if (state != State::recording && state != State::ending)
        return;

    // Recording: a stem whose field's node went has ended there; a field that sounds without a
    // stem is not in the stems.
    auto changed = false;
    for (const auto& stem : stems)
    {
        const auto it = engine.fieldNodes.find (stem.uid);
        const auto* live = it != engine.fieldNodes.end() ? engine.graph.getNodeForId (it->second.node) : nullptr;
        if (stem.writer != nullptr && live != stem.node.get())
            changed = true;
    }
    for (const auto& field : engine.rig.getChildWithName (keys::FIELDS))
    {
        const auto uid = field[keys::uid].toString();
        auto* node = engine.fieldNode (uid);
        if (node == nullptr || node->outputs() < 1
            || std::any_of (stems.begin(), stems.end(), [&uid] (const Stem& stem) { return stem.uid == uid; }))
            continue;
        unstemmed.addIfNotAlreadyThere (shortName (field[keys::product].toString()));
        changed = true;
    }
    if (changed && rigCame)
        rigChanged = true;
}

juce::String Takes::unopenedNames() const
{
    juce::StringArray names;
    if (madeFolder)
    {
        for (const auto& stem : stems)
            if (stem.writer == nullptr)
                names.add (stem.name);
        if (mainUnopened)
            names.add (mainOutName);
    }
    return names.joinIntoString (", ");
}

std::unique_ptr<TakeWriter> Takes::openWriter (const juce::String& name)
{
    const juce::File dir (folder);
    const auto file =
        childOf (dir, cutToBytes (juce::File::createLegalFileName (name), longestNameIn (dir) - 4) + ".wav");
    auto writer = TakeWriter::open (file, rate, thread);
    if (writer != nullptr)
        files.add (file);
    return writer;
}

void Takes::cancel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Only a take that has not begun: one the audio thread has just started is left to run.
    auto expected = State::armed;
    if (! current.compare_exchange_strong (expected, State::idle))
        return;

    discard();
    if (engine.onStatus)
        engine.onStatus ("REC  |  CANCELLED");
}

bool Takes::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (;;)
    {
        auto state = current.load();
        if (state == State::recording && ! engine.audioRuns())
        {
            endHere();
            return false;
        }
        if (state == State::recording)
        {
            if (current.compare_exchange_strong (state, State::ending))
                return true;
        }
        else if (state == State::armed)
        {
            cancel(); // when the take began meanwhile, the next round asks it to end instead
        }
        else
        {
            return false;
        }
    }
}

bool Takes::press()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto ending = false;
    switch (current.load())
    {
        case State::idle:
        {
            pressed = true;
            const auto takes = takesFolder();
            start (childOf (takes, takeName (engine.rig[keys::name].toString(), trimmedName,
                                             juce::Time::currentTimeMillis(), takes)));
            break;
        }
        case State::armed: cancel(); break;
        case State::recording: ending = stop(); break;
        case State::ending: break;
    }
    tell();
    return ending;
}

void Takes::discard()
{
    finish();

    // Only what this take made, and only inside the takes folder.
    const auto takes = takesFolder();
    for (const auto& file : files)
        if (file.isAChildOf (takes))
            file.deleteFile();
    files.clear();

    const juce::File dir (folder);
    if (madeFolder && dir.isAChildOf (takes) && dir.isDirectory()
        && dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        dir.deleteFile();
    madeFolder = false;
    folder.clear();
}

void Takes::followRate()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! open)
        return;
    const auto now = engine.sampleRate.load() > 0.0 ? engine.sampleRate.load() : 48000.0;
    if (now == rate)
        return;

    // The files were opened at another rate. Nothing recorded yet: open them again at this one.
    auto expected = State::armed;
    if (current.compare_exchange_strong (expected, State::idle))
    {
        const juce::File dir (folder);
        discard();
        pressed = named;
        const juce::ScopedValueSetter<bool> trim (trimmedName, namedTrimmed);
        start (dir);
        return;
    }

    // Recording: the take ends here with what it holds.
    endHere();
}

void Takes::endHere()
{
    for (auto state = current.load(); state != State::idle && ! current.compare_exchange_strong (state, State::idle);)
    {
    }
    finish();
    done = false;
}

void Takes::tick()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! engine.audioRuns())
        if (const auto state = current.load(); state == State::ending
                                               || (state == State::recording && ! engine.clock.playing.load())
                                               || (state == State::idle && sounding.load()))
            endHere();
    if (current.load() == State::armed)
        rigThatPlays = engine.rig[keys::name].toString();

    // A take ended by the audio thread is finished here, unless a new take has been armed since.
    if (done.exchange (false) && current.load() == State::idle)
        finish();
    tell();
}

void Takes::tell()
{
    if (const auto now = current.load(); now != told)
    {
        told = now;
        changes.announce();
    }
}

//==================================================================================================
void Takes::step()
{
    span.clear();
    followLookahead();
    const auto& clock = engine.clock;

    const auto n = clock.blockLength;
    const auto fromBarOne = clock.started && clock.blockStart <= 1e-9;
    const auto barLine = clock.barLineOffset(); // -1 when the next bar line lies beyond this block

    auto state = current.load();
    for (;;)
    {
        int from = -1, to = -1;
        auto next = state;
        if (state == State::armed && clock.blockPlaying && ! holding.load())
        {
            if (fromBarOne)
                from = 0, to = n, next = State::recording;
            else if (barLine >= 0)
                from = barLine, to = n, next = State::recording;
        }
        else if (state == State::recording || state == State::ending)
        {
            if (! clock.blockPlaying || clock.stopped)
            {
                next = State::idle; // nothing of this block is recorded
            }
            else
            {
                from = 0, to = n;
                const auto end = fromBarOne ? 0 : barLine;
                // A take that has recorded nothing yet and meets its bar line at the very first
                // sample records this block whole and ends at the next bar line instead.
                if (state == State::ending && end >= 0 && clocked + end > 0)
                    to = end, next = State::idle;
            }
        }

        // The message thread may cancel an armed take or ask a recording one to end at the same
        // moment: the change is made only from the state it was worked out for.
        if (next == state || current.compare_exchange_strong (state, next))
        {
            hear (state, next, from, to);
            return;
        }
    }
}

// How far the sound runs behind the river, from the line-up's plans: a plan that changes the
// lookahead moves the sound at the moment its delays take the new one (a longer one, once the
// delays hold it; a shorter one at once); a plan taken afresh, at once.
void Takes::followLookahead()
{
    const auto& board = engine.lineUpBoard;
    if (board.generation() == planSeen)
        return;
    planSeen = board.generation();
    const auto* plan = board.plan();
    if (plan == nullptr || plan->lookahead == lookahead)
        return;
    lookaheadWas = board.takenAfresh() ? plan->lookahead : lookahead;
    lookahead = plan->lookahead;
    lookaheadFrom = at + plan->lookaheadAt;
}

// The bars of this chunk at the river are [from, to); the sound of each sample of the river comes
// out the lookahead later, and that is what the take holds: it opens where the sound of its first
// bar line comes out and closes where the sound of its last one does. Only then has it ended.
void Takes::hear (State was, State now, int from, int to)
{
    const auto& clock = engine.clock;
    const auto n = clock.blockLength;
    if (was == State::armed && now == State::recording)
    {
        opensAt = nextAt = at + from;
        closesAt = std::numeric_limits<juce::int64>::max();
        clocked = 0;
        begunAt = juce::Time::currentTimeMillis();
        sounding = true;
    }
    else if (now == State::armed)
    {
        sounding = false; // (what a take before it left to sound is not this one's)
    }
    else if (now == State::idle && was != State::idle)
    {
        closesAt = at + juce::jmax (to, 0);
    }
    if (from >= 0 && to > from && n > 0)
    {
        beats.store (beats.load()
                     + (clock.blockEnd - clock.blockStart) * (to - from) / n); // only this thread writes it
        clocked += to - from;
    }

    if (sounding.load())
    {
        // The chunk's samples before the lookahead moved come out at the old one.
        const auto change = juce::jlimit (at, at + n, lookaheadFrom);
        handOver (at, change, lookaheadWas);
        handOver (change, at + n, lookahead);
        if (nextAt >= closesAt && sounding.exchange (false))
            done = true;
    }
    at += n;
}

// The chunk's samples [begin, end), which come out `behind` the river: those that bring the
// take's next samples go to it, after silence for those that the sound skipped (the lookahead
// shrank); those that bring again what the take holds already (it grew) do not.
void Takes::handOver (juce::int64 begin, juce::int64 end, int behind)
{
    const auto first = juce::jmax (begin - behind, nextAt), past = juce::jmin (end - behind, closesAt);
    if (past <= first || span.count >= (int) span.stretches.size())
        return;
    auto& stretch = span.stretches[(size_t) span.count++];
    stretch.silenceBefore = (int) (first - nextAt);
    stretch.from = (int) (first + behind - at);
    stretch.to = (int) (past + behind - at);
    nextAt = past;
}

void Takes::writeMain (const juce::AudioBuffer<float>& chunk)
{
    if (span.count == 0 || chunk.getNumChannels() == 0)
        return;
    if (auto* writer = mainOut.load())
        span.writeTo (*writer, chunk.getReadPointer (0),
                      chunk.getReadPointer (juce::jmin (1, chunk.getNumChannels() - 1)), chunk.getNumSamples());
    written += span.samples();
}

void Takes::letRunningPassFinish() const
{
    const auto pass = passes.load();
    if ((pass & 1u) != 0)
        while (passes.load() == pass)
            juce::Thread::sleep (1);
}

void Takes::finish()
{
    sounding = false; // what is still to come out is not waited for
    if (! open)
        return;

    // The take has ended (the state is idle), but the block that ended it may still be handing
    // over its last samples: let it finish. Then detach every writer, and let any block that
    // may have seen one finish too, before a writer is touched.
    letRunningPassFinish();

    for (const auto& stem : stems)
        if (auto* field = dynamic_cast<FieldNode*> (stem.node->getProcessor()))
            field->stemWriter = nullptr;
    mainOut = nullptr;
    letRunningPassFinish();

    for (const auto& stem : stems)
        if (auto* field = dynamic_cast<FieldNode*> (stem.node->getProcessor()))
            field->takeRange = nullptr;
    holding = false;

    const auto samples = written.load();
    const auto bars = beats.load() / 4.0;

    // Stems that hold less than the main out: those of fields that went during the take, and
    // the sound of fields that came without a stem.
    juce::StringArray early;
    for (const auto& stem : stems)
        if (stem.writer != nullptr
            && stem.writer->accepted.load() + stem.writer->dropped.load() + stem.writer->padded.load() < samples)
            early.add (stem.writer->file.getFileNameWithoutExtension());
    juce::String stemsSaid;
    if (rigChanged && (! early.isEmpty() || ! unstemmed.isEmpty()))
        stemsSaid = "  |  THE STEMS END AT THE RIG CHANGE";
    else
    {
        if (! early.isEmpty())
            stemsSaid << "  |  STEMS THAT END EARLY: " << early.joinIntoString (", ");
        if (! unstemmed.isEmpty())
            stemsSaid << "  |  NOT IN THE STEMS: " << unstemmed.joinIntoString (", ") << " (ADDED DURING THE TAKE)";
    }

    // Closing writes what the buffers still hold; each file is then read back. A file the disk
    // cut short keeps what it took, and the line says how much.
    juce::StringArray problems, cut;
    auto closed = 0;
    const auto close = [&problems, &cut, &closed] (TakeWriter& writer) {
        const auto problem = writer.close();
        if (problem.isEmpty())
            ++closed;
        else
            (writer.framesKept() > 0 && problem.contains ("KEPT") ? cut : problems)
                .add (writer.file.getFileNameWithoutExtension() + " (" + problem + ")");
    };
    for (auto& stem : stems)
        if (stem.writer != nullptr)
            close (*stem.writer);
    if (mainWriter != nullptr)
        close (*mainWriter);
    mainWriter.reset();

    if (! madeFolder)
        problems.insert (0, "EVERY FILE (THE FOLDER COULD NOT BE MADE)");
    else
    {
        for (const auto& stem : stems)
            if (stem.writer == nullptr)
                problems.add (stem.name + " (COULD NOT BE OPENED)");
        if (mainUnopened)
            problems.add (mainOutName + " (COULD NOT BE OPENED)");
    }
    stems.clear();
    unstemmed.clear();
    rigChanged = rigComing = mainUnopened = false;
    open = false;

    if (samples <= 0)
        return;

    nameAfterItsStart();
    const juce::File dir (folder);
    if (dir.isDirectory())
        last = folder;

    if (engine.onStatus)
    {
        auto line = "TAKE  |  " + juce::String (bars, 1) + " BARS  |  " + dir.getFileName() + stemsSaid;
        if (problems.isEmpty() && cut.isEmpty())
            line << "  |  IN MY TAKES (THE RIG MENU)";
        else
        {
            if (! cut.isEmpty())
                line << "  |  CUT SHORT: " << cut.joinIntoString (", ");
            if (! problems.isEmpty())
                line << "  |  NOT WRITTEN: " << problems.joinIntoString (", ");
            if (closed > 0 || ! cut.isEmpty())
                line << "  |  THE REST IS IN MY TAKES (THE RIG MENU)";
        }
        engine.onStatus (line);
    }
}

void Takes::nameAfterItsStart()
{
    // As REC names a take, with the time it began.
    const auto began = begunAt.load();
    const juce::File dir (folder);
    if (! named || began <= 0 || ! madeFolder || ! dir.isDirectory())
        return;
    const auto parent = dir.getParentDirectory();
    const auto name = takeName (rigThatPlays, namedTrimmed, began, parent);
    if (name == dir.getFileName())
        return;
    const auto wanted = freshFolder (childOf (parent, name));
    if (wanted.getParentDirectory() == parent && dir.moveFileTo (wanted))
        folder = wanted.getFullPathName();
}
} // namespace zuno::brenola

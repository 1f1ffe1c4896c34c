#include "engine/HostedRig.h"
#include "model/Folders.h"
#include "nodes/RiverIn.h"

#include <atomic>
#include <cstring>
#include <random>
#include <thread>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

// What the rig does while something changes under a lookahead: a gate dug while it plays, paths
// of different delays meeting from one block to the next, a loop going round, a take across a
// change of the lookahead itself. The stand-ins are hosted for real; SIVO at a mix of 0 passes its
// input through untouched and VELDAN without notes is silent, so where nothing audible changes the
// main out must not change either.

namespace
{
constexpr double rate = Hosted::rate;

float sine220 (int i) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / rate); }

// Impulses a prime number of samples apart, so that one falls at every place of a block in turn.
float impulses (int i) { return i % 97 == 0 ? 0.5f : 0.0f; }

// The largest step from one sample to the next of a stretch of the main out (both channels).
float largestStep (const std::vector<float>& out, int from = 0)
{
    const auto total = (int) out.size() / 2;
    float step = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = juce::jmax (from, 1); i < total; ++i)
            step = juce::jmax (step, std::abs (out[(size_t) (c * total + i)] - out[(size_t) (c * total + i - 1)]));
    return step;
}

// A rig in which a gate is dug while it plays: built, then the dig itself (an edit of the user's).
struct DigRow
{
    const char* name;
    std::function<void (Hosted&)> build;
    std::function<void (Hosted&)> dig;
};

struct Fields
{
    juce::String sivo, second, veldan;
};

Fields sivoOut (Hosted& h)
{
    Fields f;
    f.sivo = h.field ("ZUNO SIVO", effectKind);
    h.gate ("in:1", f.sivo);
    h.gate (f.sivo, mainOut);
    h.setParameter (f.sivo, "Mix", 0.0f);
    return f;
}

// VELDAN with its drums at 0: it plays its bar as the transport runs, without a sound.
juce::String silentVeldan (Hosted& h)
{
    const auto veldan = h.field ("ZUNO VELDAN", instrumentKind);
    for (const auto* drum : { "Kick", "Snare", "Hats" })
        h.setParameter (veldan, drum, 0.0f);
    return veldan;
}

std::vector<DigRow> digRows()
{
    static Fields f;
    return {
        { "in:1 straight out beside SIVO", [] (Hosted& h) { f = sivoOut (h); },
          [] (Hosted& h) { h.engine.digGate (GateKind::audio, "in:1", mainOut); } },
        { "a silent VELDAN into SIVO",
          [] (Hosted& h) {
              f = sivoOut (h);
              f.veldan = silentVeldan (h);
          },
          [] (Hosted& h) { h.engine.digGate (GateKind::audio, f.veldan, f.sivo); } },
        { "a loop from a second SIVO back into the first",
          [] (Hosted& h) {
              f = sivoOut (h);
              f.second = h.field ("ZUNO SIVO", effectKind);
              h.gate (f.sivo, f.second);
              h.setParameter (f.second, "Mix", 0.0f);
          },
          [] (Hosted& h) { h.engine.digGate (GateKind::audio, f.second, f.sivo); } },
        { "in:1 into QUINTARO after SIVO",
          [] (Hosted& h) {
              f = sivoOut (h);
              f.second = h.field ("ZUNO QUINTARO", effectKind);
              h.gate (f.sivo, f.second);
              h.gate (f.second, mainOut);
          },
          [] (Hosted& h) { h.engine.digGate (GateKind::audio, "in:1", f.second); } },
    };
}
} // namespace

// A gate dug while a sine plays comes in faded, whatever delay it holds to meet the paths it
// joins: in the half second after the dig, no step of the main out is more than 1.44 times the
// largest step of the steady sound before it or after it.
TEST (LiveLineUp, AGateDugWhileTheRigPlaysComesInWithoutAClick)
{
    ASSERT_TRUE (ProductHome::productsWereBuilt());
    const KeepStandInsOpen keep;
    for (const auto& row : digRows())
        for (const int block : { 64, 512 })
            for (const auto lookahead : { 0.0, 20.0, 50.0 })
            {
                SCOPED_TRACE (std::string (row.name) + ", blocks of " + std::to_string (block) + ", lookahead "
                              + std::to_string (lookahead));
                Hosted h (standIns(), block);
                row.build (h);
                h.engine.rig.setProperty (keys::lookahead, lookahead, nullptr);
                h.play (1.0, sine220);
                const auto before = largestStep (h.play (0.5, sine220));
                ASSERT_GT (before, 0.01f);
                row.dig (h);
                const auto during = largestStep (h.play (0.5, sine220));
                h.play (1.0, sine220);
                const auto after = largestStep (h.play (0.5, sine220));
                EXPECT_LE (during, 1.44f * juce::jmax (before, after)) << before << " before, " << after << " after";
            }
}

// A gate dug while the rig plays that makes paths of different delays meet at SIVO (a silent
// VELDAN into it, or a loop at 0 back into it from after it): the delay SIVO held moves to the
// gates before it, and what SIVO gives goes on as it was; and so it does when the dig is undone
// (the delays stay where they are). Impulses at every place of the blocks around the dig and the
// undo, and a sine, come out exactly as they do where nothing is dug: each once, at the
// lookahead, none lost, no dip.
TEST (LiveLineUp, PathsThatMeetFromOneBlockToTheNextSoundOnAsTheyWere)
{
    ASSERT_TRUE (ProductHome::productsWereBuilt());
    const KeepStandInsOpen keep;
    const std::pair<const char*, std::function<float (int)>> inputs[] { { "impulses", impulses },
                                                                        { "a sine", sine220 } };
    auto rows = digRows();
    rows.erase (rows.begin()); // (the first row adds a path of its own)
    rows.pop_back();
    for (const auto& row : rows)
        for (const auto& [what, input] : inputs)
            for (const int block : { 64, 512 })
                for (const auto lookahead : { 20.0, 50.0 })
                {
                    SCOPED_TRACE (std::string (row.name) + ", " + what + ", blocks of " + std::to_string (block)
                                  + ", lookahead " + std::to_string (lookahead));
                    std::vector<float> without, with;
                    for (const auto dig : { false, true })
                    {
                        Hosted h (standIns(), block);
                        row.build (h);
                        h.engine.rig.setProperty (keys::lookahead, lookahead, nullptr);
                        auto& out = dig ? with : without;
                        out = h.play (0.5, input);
                        if (dig)
                        {
                            row.dig (h);
                            for (const auto& g : h.engine.rig.getChildWithName (keys::GATES))
                                if (props::gateLoop.readFlag (g))
                                    h.engine.setGateAmount (g[keys::uid].toString(), 0.0f);
                        }
                        for (const auto undo : { false, true })
                        {
                            while (undo && dig && h.engine.undo.canUndo())
                                h.engine.undo.undo();
                            const auto rest = h.play (0.25, input);
                            out.insert (out.end(), rest.begin(), rest.end());
                        }
                    }
                    ASSERT_EQ (with.size(), without.size());
                    for (size_t i = 0; i < with.size(); ++i)
                        ASSERT_NEAR (with[i], without[i], 1e-5f) << "value " << i;
                }
}

// A loop's sound comes round one block a round under any lookahead, whether the river alone
// feeds the product it returns into or something else does too, and when the loop is dug while
// the rig plays: an impulse on in:1 through SIVO into the main out comes back from a second SIVO
// after it, one block later each time, the first time at the lookahead.
TEST (LiveLineUp, ALoopComesRoundOneBlockARound)
{
    ASSERT_TRUE (ProductHome::productsWereBuilt());
    const KeepStandInsOpen keep;
    enum class Head
    {
        riverAlone,
        withVeldan,
        dugLive
    };
    for (const auto head : { Head::riverAlone, Head::withVeldan, Head::dugLive })
        for (const int block : { 64, 512 })
            for (const auto lookahead : { 0.0, 20.0, 50.0 })
            {
                SCOPED_TRACE (std::to_string ((int) head) + ", blocks of " + std::to_string (block) + ", lookahead "
                              + std::to_string (lookahead));
                Hosted h (standIns(), block);
                auto f = sivoOut (h);
                f.second = h.field ("ZUNO SIVO", effectKind);
                h.gate (f.sivo, f.second);
                h.setParameter (f.second, "Mix", 0.0f);
                if (head == Head::withVeldan)
                    h.gate (silentVeldan (h), f.sivo);
                if (head != Head::dugLive)
                    h.gate (f.second, f.sivo, true);
                h.engine.rig.setProperty (keys::lookahead, lookahead, nullptr);
                h.play (0.3, silence);
                if (head == Head::dugLive)
                {
                    h.engine.digGate (GateKind::audio, f.second, f.sivo);
                    h.play (0.3, silence);
                }
                const auto start = h.played;
                const auto out = h.play (0.4, [start] (int i) { return impulse (i - start); });
                std::vector<int> heard;
                for (int i = 0; i < (int) out.size() / 2 && heard.size() < 4; ++i)
                    if (std::abs (out[(size_t) i]) > 1e-6f)
                        heard.push_back (i);
                ASSERT_EQ (heard.size(), 4u);
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ (heard[(size_t) k], samplesOf (lookahead) + k * block) << "round " << k;
            }
}

// A take across a change of the lookahead: every file holds whole bars, and each of its frames
// away from the change's own crossfade holds the sound of its place on the bar grid. The input
// brings its own sample positions, which SIVO at a mix of 0 passes to the main out unchanged.
TEST (LiveLineUp, ATakeKeepsWholeBarsOnItsGridAcrossALookaheadChange)
{
    ASSERT_TRUE (ProductHome::productsWereBuilt());
    ProductHome home { ProductHome::Start::empty };
    constexpr float scale = 8388608.0f; // positions / 2^23, exact in 24 bits
    const auto position = [] (int i) { return (float) i / scale; };
    struct Change
    {
        double from, to, atSeconds;
    };
    const Change changes[] { { 20.0, 50.0, 1.3 },  { 50.0, 20.0, 1.3 },  { 0.0, 30.0, 2.5 },  { 30.0, 0.0, 2.5 },
                             { 50.0, 20.0, 2.01 }, { 20.0, 50.0, 2.01 }, { 20.0, 50.0, 0.01 } };
    int count = 0;
    for (const auto& change : changes)
        for (const int block : { 64, 512 })
        {
            SCOPED_TRACE ("lookahead " + std::to_string (change.from) + " -> " + std::to_string (change.to) + " at "
                          + std::to_string (change.atSeconds) + " s, blocks of " + std::to_string (block));
            const auto folder = takesFolder().getChildFile ("T " + juce::String (++count));
            int start = 0; // the river's sample of bar 1
            {
                Hosted h (standIns(), block);
                sivoOut (h);
                h.engine.rig.setProperty (keys::lookahead, change.from, nullptr);
                h.play (0.2, position, true); // (SIVO's own gains settle)
                start = h.played;
                h.engine.takes.start (folder);
                h.play (change.atSeconds, position);
                h.engine.setLookahead (change.to);
                h.play (3.0 - change.atSeconds, position);
                ASSERT_TRUE (h.engine.takes.stop()); // on the bar line at 4 s
                for (int i = 0; i < 1000 && h.engine.takes.state() != Takes::State::idle; ++i)
                    h.play (0.01, position);
                h.play (0.2, position);
                h.engine.timerCallback();
                ASSERT_EQ (h.engine.takes.lastFolder(), folder.getFullPathName());
            }
            const auto bar = 96000; // 4 beats at 120 bpm
            const auto changedAt = (int) std::llround (change.atSeconds * rate);
            const auto longest = samplesOf (juce::jmax (change.from, change.to));
            int files = 0;
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.wav", juce::File::findFiles))
            {
                SCOPED_TRACE (entry.getFile().getFileName());
                ++files;
                const std::unique_ptr<juce::AudioFormatReader> reader (
                    juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (entry.getFile()), true));
                ASSERT_NE (reader, nullptr);
                juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
                reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
                ASSERT_EQ (audio.getNumSamples(), 2 * bar);
                for (int i = 0; i < audio.getNumSamples(); ++i)
                {
                    if (i >= changedAt - longest - block && i < changedAt + longest + 2 * 960 + block)
                        continue;
                    ASSERT_EQ (juce::roundToInt (audio.getSample (0, i) * scale), start + i) << "frame " << i;
                }
            }
            EXPECT_EQ (files, 2);
        }
}

// The audio thread plays on its own while the message thread digs a silent VELDAN into each of
// eight SIVOs on in:1 in turn, at whatever moment: the delays that move with each dig are handed
// over together, so the main out stays the input eight times over, at the lookahead, at every
// sample of the run.
TEST (LiveLineUp, DelaysThatMoveTogetherAreHandedOverTogether)
{
    ASSERT_TRUE (ProductHome::productsWereBuilt());
    const KeepStandInsOpen keep;
    for (const int block : { 64, 512 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (block));
        Hosted h (standIns(), block);
        std::vector<juce::String> sivos;
        for (int i = 0; i < 8; ++i)
            sivos.push_back (sivoOut (h).sivo);
        const auto veldan = silentVeldan (h);
        h.engine.rig.setProperty (keys::lookahead, 20.0, nullptr);
        h.play (0.2, silence);

        std::atomic<bool> stop { false };
        std::atomic<int> wrong { -1 };
        std::thread audio ([&] {
            const auto shift = samplesOf (20.0);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            std::vector<float> sent (1 << 16);
            for (int at = 0; ! stop.load() || at < 48000; at += block)
            {
                for (int i = 0; i < block; ++i)
                {
                    const auto value = 0.2f * impulses (at + i) + 0.1f * sine220 (at + i); // (8 times: under 2)
                    sent[(size_t) ((at + i) & 0xffff)] = value;
                    buffer.setSample (0, i, value);
                    buffer.setSample (1, i, value);
                }
                h.engine.processBlock (buffer, midi);
                for (int i = 0; i < block; ++i)
                {
                    const auto t = at + i - shift;
                    const auto expected = t < 0 ? 0.0f : 8.0f * sent[(size_t) (t & 0xffff)];
                    if (std::abs (buffer.getSample (0, i) - expected) > 1e-4f && wrong.load() < 0)
                        wrong = at + i;
                }
                std::this_thread::sleep_for (std::chrono::microseconds (block * 20)); // about as fast as it sounds
            }
        });
        std::mt19937 random (7);
        for (const auto& sivo : sivos)
        {
            juce::Thread::sleep (5 + (int) (random() % 40));
            h.engine.digGate (GateKind::audio, veldan, sivo);
            for (int i = 0; i < 20; ++i)
            {
                h.engine.handleUpdateNowIfNeeded();
                juce::Thread::sleep (1);
            }
        }
        stop = true;
        audio.join();
        EXPECT_EQ (wrong.load(), -1) << "the main out went wrong at sample " << wrong.load();
    }
}

namespace
{
// A rig made up from a seed: one to eight of the stand-ins, in an order the audio runs along, fed
// by the interface's two inputs and MIDI from every input, to the main out and the second output
// pair, with gates at 0, 0.3 and 1, some closed, some fields off, the river sometimes straight
// out, and sometimes a loop back from a later field into an earlier one.
struct Made
{
    std::string told; // what was made, for the failure's trace
};

Made makeRig (Hosted& h, std::uint32_t seed)
{
    struct Kind
    {
        const char* product;
        const juce::String* kind;
        bool takesAudio, givesAudio, takesMidi;
    };
    static const Kind kinds[] {
        { "ZUNO SIVO", &effectKind, true, true, false },       { "ZUNO QUINTARO", &effectKind, true, true, false },
        { "ZUNO KOLMER", &effectKind, true, true, false },     { "ZUNO SOLVIN", &effectKind, true, true, false },
        { "ZUNO RUMA", &instrumentKind, false, true, true },   { "ZUNO TOMRIX", &instrumentKind, false, true, true },
        { "ZUNO VELDAN", &instrumentKind, false, true, true }, { "ZUNO FEVA", &midiProductKind, false, false, true },
    };
    std::mt19937 random (seed);
    const auto chance = [&random] (int percent) { return (int) (random() % 100) < percent; };
    const auto pick = [&random] (const auto& list) { return list[random() % std::size (list)]; };
    const double amounts[] { 0.0, 0.3, 1.0 };
    const juce::String ins[] { "in:1", "in:2" }, outs[] { mainOut, "out:2" };

    Made made;
    std::vector<std::pair<juce::String, const Kind*>> fields;
    const auto count = 1 + (int) (random() % 8);
    for (int i = 0; i < count; ++i)
    {
        const auto* kind = &kinds[random() % std::size (kinds)];
        fields.push_back ({ h.field (kind->product, *kind->kind), kind });
        made.told += std::string (kind->product).substr (5) + " ";
        if (chance (10))
            h.fieldTree (fields.back().first).setProperty (keys::on, false, nullptr);
    }
    const auto audioGate = [&] (const juce::String& src, const juce::String& dst, bool loop = false) {
        auto g = h.gate (src, dst, loop);
        g.setProperty (keys::amount, loop ? 0.3 + 0.2 * (double) (random() % 2) : pick (amounts), nullptr);
        if (chance (10))
            g.setProperty (keys::on, false, nullptr);
        made.told += (src + ">" + dst + (loop ? " (loop) " : " ")).toStdString();
    };
    for (size_t i = 0; i < fields.size(); ++i)
    {
        const auto& [endpoint, kind] = fields[i];
        if (kind->takesMidi)
            h.gate (everyMidiIn, endpoint, false, midiKind);
        if (kind->takesAudio)
            for (int k = 1 + (int) (random() % 2); --k >= 0;)
            {
                std::vector<juce::String> from { ins[0], ins[1] };
                for (size_t j = 0; j < i; ++j)
                    if (fields[j].second->givesAudio)
                        from.push_back (fields[j].first);
                audioGate (pick (from), endpoint);
            }
        if (kind->givesAudio && chance (70))
            audioGate (endpoint, pick (outs));
        if (std::strcmp (kind->product, "ZUNO FEVA") == 0)
            for (size_t j = i + 1; j < fields.size(); ++j)
                if (fields[j].second->takesMidi && fields[j].second->givesAudio)
                {
                    h.gate (endpoint, fields[j].first, false, midiKind);
                    break;
                }
    }
    if (chance (30))
        audioGate (pick (ins), pick (outs));
    if (chance (35))
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].second->takesAudio)
                for (size_t j = fields.size(); --j > i;)
                    if (fields[j].second->givesAudio)
                    {
                        audioGate (fields[j].first, fields[i].first, true);
                        i = fields.size() - 1;
                        break;
                    }
    return made;
}
} // namespace

// Any rig, loops included, sounds at a lookahead as it sounds without one, moved by it: every
// output channel is the render without a lookahead, that much later, after that much silence.
// A few hundred rigs made up from seeds, at 20 and 50 ms, in blocks of 64 and 512.
TEST (LiveLineUp, AnyRigSoundsAtTheLookaheadAsWithoutItMovedByIt)
{
    ASSERT_TRUE (ProductHome::productsWereBuilt());
    const KeepStandInsOpen keep;
    const std::function<float (int)> input = [] (int i) { return impulse (i) + 0.1f * sine220 (i); };
    const std::function<float (int)> second = [] (int i) {
        return i < 0 ? 0.0f : 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 97.0 * i / rate);
    };
    for (std::uint32_t seed = 1; seed <= 300; ++seed)
    {
        const auto block = seed % 2 == 0 ? 64 : 512;
        const auto lookahead = seed % 4 < 2 ? 20.0 : 50.0;
        std::vector<float> renders[2];
        std::string told;
        for (const auto k : { 0, 1 })
        {
            Hosted h (standIns(), block, 4);
            h.hub.inputList = { "Keys" };
            told = makeRig (h, seed).told;
            h.engine.rig.setProperty (keys::lookahead, k == 0 ? 0.0 : lookahead, nullptr);
            h.play (0.2, silence, true); // (the products' own gains settle, and the loops open)
            // The notes go into the same sample of a block in both renders: the river's clock
            // stands still.
            for (const auto& [name, id] : h.engine.riverInNodes)
                if (auto* river = dynamic_cast<RiverIn*> (h.engine.graph.getNodeForId (id)->getProcessor()))
                    river->timeMs = [] { return 0.0; };
            for (const int note : { 48, 55, 60, 64 })
                h.hub.deliver ("Keys", juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
            const auto start = h.played;
            renders[k] = h.play (
                0.4, [&input, start] (int i) { return input (i - start); }, false,
                [&second, start] (int i) { return second (i - start); });
        }
        SCOPED_TRACE ("seed " + std::to_string (seed) + ", blocks of " + std::to_string (block) + ", lookahead "
                      + std::to_string (lookahead) + ": " + told);
        const auto& without = renders[0];
        const auto& with = renders[1];
        ASSERT_EQ (with.size(), without.size());
        const auto total = (int) with.size() / 4, shift = samplesOf (lookahead);
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < total; ++i)
            {
                const auto expected = i < shift ? 0.0f : without[(size_t) (c * total + i - shift)];
                ASSERT_NEAR (with[(size_t) (c * total + i)], expected, 1e-4f) << "channel " << c << ", sample " << i;
            }
    }
}

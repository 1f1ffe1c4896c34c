#include "fakes/FakeProduct.h"
#include "nodes/FieldNode.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zuno::brenola;
using zuno::brenola::test::FakeProduct;
using zuno::brenola::test::FakeSpec;

namespace
{
constexpr double rate = 48000.0;
constexpr int fadeSamples = 960; // 20 ms at 48 kHz

FakeSpec instrument (int outs = 2)
{
    FakeSpec s;
    s.kind = "INSTRUMENT";
    s.ins = 0;
    s.outs = outs;
    s.sound = FakeSpec::Sound::constant;
    return s;
}

FakeSpec effect (int ins = 2, int outs = 2, FakeSpec::Sound sound = FakeSpec::Sound::passThrough)
{
    FakeSpec s;
    s.ins = ins;
    s.outs = outs;
    s.sound = sound;
    return s;
}

// A field node around a fake product, prepared at 48 kHz.
struct Field
{
    explicit Field (const FakeSpec& spec, int block = 256, bool startOn = true, bool comesLive = false)
        : node (std::make_unique<FakeProduct> (spec)), product (static_cast<FakeProduct&> (*node.instance))
    {
        node.on = startOn;
        node.passage.fromSilence = comesLive;
        node.prepareToPlay (rate, block);
        midi.ensureSize (4096);
    }

    // One block whose every input channel holds `value`; gives the buffer back.
    juce::AudioBuffer<float>& block (int n, float value = 0.5f)
    {
        buffer.setSize (juce::jmax (node.inputs(), node.outputs()), n, false, false, true);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), c < node.inputs() ? value : 0.0f, n);
        node.processBlock (buffer, midi);
        return buffer;
    }

    FieldNode node;
    FakeProduct& product;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

std::string events (const FakeProduct& p)
{
    std::string s;
    for (int i = 0; i < p.eventCount; ++i)
    {
        const auto& e = p.events[(size_t) i];
        s += std::to_string (e.position) + ":" + std::to_string (e.bytes[0]) + "," + std::to_string (e.bytes[1]) + ","
             + std::to_string (e.bytes[2]) + " ";
    }
    return s;
}
} // namespace

TEST (FieldNode, ShowsTheProductsChannelsAsOneBusEachAndForwardsWhatIsTheProducts)
{
    struct Row
    {
        FakeSpec spec;
        int inBuses, outBuses;
    };
    auto midiOnly = effect (0, 0);
    midiOnly.kind = "MIDI";
    for (const auto& row : { Row { effect (2, 2), 1, 1 }, Row { effect (4, 2), 1, 1 }, Row { instrument (1), 0, 1 },
                             Row { midiOnly, 0, 0 } })
    {
        SCOPED_TRACE (row.spec.ins * 10 + row.spec.outs);
        FieldNode node (std::make_unique<FakeProduct> (row.spec));
        EXPECT_EQ (node.getBusCount (true), row.inBuses);
        EXPECT_EQ (node.getBusCount (false), row.outBuses);
        EXPECT_EQ (node.getTotalNumInputChannels(), row.spec.ins);
        EXPECT_EQ (node.getTotalNumOutputChannels(), row.spec.outs);
        EXPECT_EQ (node.acceptsMidi(), row.spec.takesMidi());
        EXPECT_EQ (node.producesMidi(), row.spec.givesMidi());
        EXPECT_EQ (node.getName(), row.spec.name);
        EXPECT_FALSE (node.hasEditor());
    }
}

TEST (FieldNode, SwitchingOffFadesEndsNotesAtTheFadesLastSampleThenRests)
{
    Field f (instrument());
    f.block (256);
    f.product.clearEvents();
    const auto callsBefore = f.product.blocks.load();

    f.node.on = false;
    std::vector<float> out;
    for (int k = 0; k < 4; ++k)
    {
        const auto& b = f.block (256);
        out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + 256);
        if (k < 3)
        {
            EXPECT_EQ (f.product.eventCount.load(), 0) << k;
        }
    }
    // The fade ends in the fourth block (768 + 256 > 960): all notes off on 16 channels at its
    // last sample, and the instrument's MIDI goes nowhere.
    std::string expected;
    for (int ch = 0; ch < 16; ++ch)
        expected += "255:" + std::to_string (0xB0 + ch) + ",123,0 ";
    EXPECT_EQ (events (f.product), expected);
    EXPECT_TRUE (f.midi.isEmpty());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.25f * juce::jmax (0.0f, 1.0f - (float) (i + 1) / fadeSamples), 2e-5f) << i;

    // Resting: the product is not called and the instrument is silent.
    const auto& rest = f.block (256);
    EXPECT_EQ (f.product.blocks.load(), callsBefore + 4);
    EXPECT_EQ (rest.getMagnitude (0, 256), 0.0f);

    // On again: straight back into the product, fading in from the dry input (silence here).
    f.node.on = true;
    const auto& back = f.block (256);
    EXPECT_EQ (f.product.blocks.load(), callsBefore + 5);
    EXPECT_NEAR (back.getSample (0, 0), 0.25f / fadeSamples, 1e-6f);
    EXPECT_NEAR (back.getSample (0, 255), 0.25f * 256.0f / fadeSamples, 1e-5f);
}

// A node that comes into a rig that plays fades its whole output in from silence, and one that
// leaves fades it out, an effect that is off (passing its input) too; its product is called no
// more, and it has gone only once its lateness delay has let the last of it out.
TEST (FieldNode, OneThatComesFadesInFromSilenceAndOneThatLeavesFadesOutBeforeItHasGone)
{
    constexpr int late = 100;
    for (const auto off : { false, true })
    {
        SCOPED_TRACE (off ? "an effect that is off" : "an instrument");
        Field f (off ? effect() : instrument(), 256, ! off, true);
        f.node.lateSamples = late;
        const auto full = off ? 0.5f : 0.25f;
        const auto channel = [&f] (std::vector<float>& into) {
            const auto& b = f.block (256);
            EXPECT_EQ (b.getSample (0, 100), b.getSample (1, 100));
            into.insert (into.end(), b.getReadPointer (0), b.getReadPointer (0) + 256);
        };

        std::vector<float> coming;
        for (int k = 0; k < 5; ++k)
            channel (coming);
        for (int i = 0; i < (int) coming.size(); ++i)
            ASSERT_NEAR (coming[(size_t) i], full * juce::jlimit (0.0f, 1.0f, (float) (i - late + 1) / fadeSamples),
                         2e-5f)
                << i;

        f.node.passage.leaving = true;
        const auto calls = f.product.blocks.load();
        std::vector<float> leaving;
        for (int k = 0; k < 5; ++k)
        {
            channel (leaving);
            EXPECT_FALSE (f.node.passage.gone.load()) << k;
        }
        for (int i = 0; i < (int) leaving.size(); ++i)
            ASSERT_NEAR (leaving[(size_t) i],
                         full * juce::jlimit (0.0f, 1.0f, 1.0f - (float) (i - late + 1) / fadeSamples), 2e-5f)
                << i;
        EXPECT_LE (f.product.blocks.load(), calls + 4);

        std::vector<float> gone;
        for (int k = 0; k < 8 && ! f.node.passage.gone.load(); ++k)
            channel (gone);
        EXPECT_TRUE (f.node.passage.gone.load());
        EXPECT_EQ (*std::max_element (gone.begin(), gone.end()), 0.0f);
    }
}

TEST (FieldNode, AnEffectThatIsOffPassesItsInputAndASideChainKeepsOnlyItsMainPair)
{
    // A constant-sound effect tells its own output (0.25) from the dry input (0.5).
    Field f (effect (2, 2, FakeSpec::Sound::constant));
    f.node.on = false;
    std::vector<float> out;
    for (int k = 0; k < 5; ++k)
    {
        const auto& b = f.block (256);
        out.insert (out.end(), b.getReadPointer (1), b.getReadPointer (1) + 256);
    }
    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto g = juce::jmax (0.0f, 1.0f - (float) (i + 1) / fadeSamples);
        ASSERT_NEAR (out[i], 0.25f * g + 0.5f * (1.0f - g), 2e-5f) << i;
    }
    EXPECT_EQ (out.back(), 0.5f);

    Field side (effect (4, 2, FakeSpec::Sound::constant), 256, false);
    const auto& b = side.block (256, 0.5f);
    EXPECT_EQ (side.product.blocks.load(), 0);
    EXPECT_FLOAT_EQ (b.getSample (0, 100), 0.5f); // (the pan ramps' first step: within a float of 1)
    EXPECT_FLOAT_EQ (b.getSample (1, 100), 0.5f);
    EXPECT_EQ (b.getMagnitude (2, 0, 256), 0.0f);
    EXPECT_EQ (b.getMagnitude (3, 0, 256), 0.0f);
}

TEST (FieldNode, AMidiProductSwitchedOffPassesTheNoteOffsOfItsLastBlock)
{
    auto spec = effect (0, 0);
    spec.kind = "MIDI";
    Field f (spec);
    f.midi.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 100), 10);
    f.block (256);
    f.midi.clear();

    f.node.on = false;
    for (int k = 0; k < 3; ++k)
    {
        f.block (256);
        EXPECT_TRUE (f.midi.isEmpty()) << k;
    }
    f.block (256); // the fade ends here
    int noteOffs = 0;
    for (const auto m : f.midi)
        if (m.getMessage().isNoteOff())
        {
            ++noteOffs;
            EXPECT_EQ (m.getMessage().getChannel(), 2);
            EXPECT_EQ (m.getMessage().getNoteNumber(), 64);
            EXPECT_EQ (m.samplePosition, 255);
        }
    EXPECT_EQ (noteOffs, 1);

    f.midi.clear();
    f.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    f.block (256);
    EXPECT_TRUE (f.midi.isEmpty()); // resting: nothing goes in or out
    EXPECT_EQ (f.node.peekPeak (FieldNode::MeterReader::ditch), 0.0f);
}

TEST (FieldNode, PanLawLevelAndMute)
{
    struct Row
    {
        float pan, level;
        bool muted;
        float left, right, tolerance;
    };
    for (const auto& row :
         { Row { 0.0f, 1.0f, false, 1.0f, 1.0f, 0.0f }, // the centre touches nothing
           Row { -1.0f, 1.0f, false, 1.4142135f, 0.0f, 0.0f }, Row { -3.0f, 1.0f, false, 1.4142135f, 0.0f, 0.0f },
           Row { 1.0f, 1.0f, false, 0.0f, 1.4142135f, 1e-7f },
           Row { 0.5f, 0.5f, false, 0.5f * std::cos (0.75f * 3.1415927f / 2.0f) * 1.4142135f,
                 0.5f * std::sin (0.75f * 3.1415927f / 2.0f) * 1.4142135f, 1e-6f },
           Row { 0.0f, 1.0f, true, 0.0f, 0.0f, 0.0f } })
    {
        SCOPED_TRACE (std::to_string (row.pan) + " " + std::to_string (row.level) + (row.muted ? " muted" : ""));
        Field f (effect());
        f.node.pan = row.pan;
        f.node.level = row.level;
        f.node.muted = row.muted;
        for (int k = 0; k < 4; ++k) // the 20 ms ramps settle
            f.block (256, 1.0f);
        f.node.takePeak (FieldNode::MeterReader::ditch);
        const auto& b = f.block (256, 1.0f);
        EXPECT_NEAR (b.getSample (0, 255), row.left, row.tolerance);
        EXPECT_NEAR (b.getSample (1, 255), row.right, row.tolerance);
        EXPECT_NEAR (f.node.takePeak (FieldNode::MeterReader::ditch),
                     juce::jmax (std::abs (row.left), std::abs (row.right)), 1e-6f);
    }

    // Muting fades to silence in 20 ms; a mono product is never panned.
    Field m (effect());
    m.node.muted = true;
    std::vector<float> out;
    for (int k = 0; k < 4; ++k)
        out.push_back (m.block (256, 1.0f).getSample (0, 255));
    EXPECT_NEAR (out[0], 1.0f - 256.0f / fadeSamples, 1e-5f);
    EXPECT_EQ (out[3], 0.0f);

    Field mono (effect (1, 1));
    mono.node.pan = -1.0f;
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (mono.block (256, 0.5f).getSample (0, 255), 0.5f);
}

TEST (FieldNode, AtLevelOneAndCentrePanTheProductsOutputIsUntouched)
{
    Field f (effect());
    f.block (256); // the pan ramps take their first (and only) step to the float centre gain
    f.node.takePeak (FieldNode::MeterReader::ditch);
    juce::Random random (3);
    for (int k = 0; k < 3; ++k)
    {
        juce::AudioBuffer<float> in (2, 256);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                in.setSample (c, i, random.nextFloat() - 0.5f);
        auto b = in;
        f.node.processBlock (b, f.midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (b.getSample (c, i), in.getSample (c, i));
        EXPECT_EQ (f.node.takePeak (FieldNode::MeterReader::ditch),
                   juce::jmax (in.getMagnitude (0, 0, 256), in.getMagnitude (1, 0, 256)));
    }
}

TEST (FieldNode, LatenessDelaysTheFirstPairOnlyAndShrinksToFitTheRing)
{
    struct Row
    {
        double prepareRate;
        int block, late, expected;
    };
    // The ring holds block + half a second + 1; a rate of 0 counts as 44100.
    for (const auto& row :
         { Row { 48000.0, 64, 10, 10 }, Row { 48000.0, 64, -5, 0 }, Row { 48000.0, 64, 100000, 24000 },
           Row { 0.0, 64, 100000, 22050 }, Row { 48000.0, 64, 24000, 23936 } })
    {
        SCOPED_TRACE (std::to_string (row.prepareRate) + " late " + std::to_string (row.late));
        FieldNode node (std::make_unique<FakeProduct> (effect (3, 3)));
        node.lateSamples = row.late;
        node.prepareToPlay (row.prepareRate, row.block);
        // In the last row a block of 128 is longer than prepared: the delay leaves room for it.
        const auto n = row.late == 24000 ? 128 : row.block;

        juce::MidiBuffer midi;
        int sample = 0;
        const auto total = row.expected + 3 * n;
        juce::AudioBuffer<float> b (3, n);
        for (int start = 0; start < total; start += n)
        {
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < n; ++i)
                    b.setSample (c, i, (float) (start + i + 1));
            node.processBlock (b, midi);
            for (int i = 0; i < n; ++i, ++sample)
            {
                const auto delayed = sample < row.expected ? 0.0f : (float) (sample - row.expected + 1);
                // (the very first sample meets the pan ramp's one step to the float centre gain)
                ASSERT_FLOAT_EQ (b.getSample (0, i), delayed) << sample;
                ASSERT_FLOAT_EQ (b.getSample (1, i), delayed) << sample;
                ASSERT_FLOAT_EQ (b.getSample (2, i), (float) (sample + 1)) << sample;
            }
        }
    }
}

TEST (FieldNode, ADelayThatChangesWhilePlayingGlidesToItsNewPlaceAndNeverReadsOldSound)
{
    // The input counts its own samples, so what comes out tells the delay heard at each sample.
    // A change of delay moves it from the old to the new one within a 20 ms crossfade (a longer
    // one once the ring holds the sound it reads), never by a jump: no hole, no step, and never
    // the sound of a time the ring went unwritten (a delay back from 0, or a box's lateness
    // going past the lookahead and back). Each delay is held a while; the last row changes
    // every block, as a typed or scripted run of values would.
    struct Row
    {
        int block;
        std::vector<int> delays;
        int hold; // samples each delay is asked for; 0: until it is heard, and 0.1 s more
    };
    std::vector<int> run;
    for (int d = 100; d <= 1500; d += 20)
        run.push_back (d);
    for (const auto& row :
         { Row { 64, { 0, 1440, 0, 1440 }, 0 }, Row { 512, { 0, 1440, 0 }, 0 }, Row { 64, { 100, 0, 100 }, 0 },
           Row { 64, { 100, 300, 100, 4000, 20 }, 0 }, Row { 512, { 960, 24000, 0 }, 0 }, Row { 64, run, 64 } })
    {
        SCOPED_TRACE (std::to_string (row.block) + " samples, from " + std::to_string (row.delays.front()));
        Field f (effect(), row.block);
        const auto n = row.block;
        f.node.lateSamples = row.delays.front();
        int t = 0;
        std::vector<float> heard; // the delay heard at each sample
        auto play = [&] (int samples) {
            for (int end = t + samples; t < end; t += n)
            {
                f.buffer.setSize (2, n, false, false, true);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        f.buffer.setSample (c, i, (float) (t + i + 1));
                f.node.processBlock (f.buffer, f.midi);
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ (f.buffer.getSample (0, i), f.buffer.getSample (1, i));
                    heard.push_back ((float) (t + i + 1) - f.buffer.getSample (0, i));
                }
            }
        };

        play (4800 + row.delays.front());
        const auto lowest = *std::min_element (row.delays.begin(), row.delays.end());
        const auto highest = *std::max_element (row.delays.begin(), row.delays.end());
        const auto glide = (float) (highest - lowest) / (float) fadeSamples + 0.05f;
        size_t checkedFrom = (size_t) row.delays.front();
        for (size_t k = 1; k < row.delays.size(); ++k)
        {
            const auto before = row.delays[k - 1], after = row.delays[k];
            f.node.lateSamples = after;
            play (row.hold > 0 ? row.hold : juce::jmax (after - before, 0) + fadeSamples + 2 * n + 4800);
            if (row.hold > 0)
                continue;
            // Heard at last, and from no later than the wait for the ring and the fade allow.
            const auto settled = heard.size() - 4800;
            for (auto i = settled; i < heard.size(); ++i)
                ASSERT_NEAR (heard[i], (float) after, 0.05f) << i;
            for (auto i = checkedFrom; i < settled; ++i)
                ASSERT_TRUE (heard[i] >= (float) juce::jmin (before, after) - 0.05f
                             && heard[i] <= (float) juce::jmax (before, after) + 0.05f)
                    << i << ": " << heard[i];
            checkedFrom = settled;
        }
        if (row.hold > 0)
        {
            play (fadeSamples * 2 + 4800);
            for (auto i = heard.size() - 4800; i < heard.size(); ++i)
                ASSERT_NEAR (heard[i], (float) row.delays.back(), 0.05f) << i;
        }
        for (auto i = (size_t) row.delays.front() + 1; i < heard.size(); ++i)
            ASSERT_LE (std::abs (heard[i] - heard[i - 1]), glide) << i;
    }
}

namespace
{
std::atomic<juce::int64> fakeTicks { 0 };
std::atomic<juce::int64> ticksPerCall { 0 };
juce::int64 fakeCounter() { return fakeTicks += ticksPerCall.load(); }
} // namespace

TEST (FieldNode, LoadIsTheShareOfTheBlockTimeSmoothedByTenPercentAndHeldWhileResting)
{
    Field f (effect(), 480);
    f.node.ticks = fakeCounter;
    // The product takes exactly as long as the block lasts.
    ticksPerCall = juce::Time::getHighResolutionTicksPerSecond() / 100; // 480 samples at 48 kHz
    f.block (480);
    EXPECT_NEAR (f.node.cpu.load(), 0.1f, 1e-6f);
    f.block (480);
    EXPECT_NEAR (f.node.cpu.load(), 0.19f, 1e-6f);
    for (int k = 0; k < 200; ++k)
        f.block (480);
    EXPECT_NEAR (f.node.cpu.load(), 1.0f, 1e-5f);

    f.node.on = false;
    for (int k = 0; k < 5; ++k)
        f.block (480);
    ticksPerCall = 0;
    const auto held = f.node.cpu.load();
    for (int k = 0; k < 5; ++k)
        f.block (480);
    EXPECT_EQ (f.node.cpu.load(), held);
}

namespace
{
// A take writer into a temporary file, read back once it is closed.
struct Stem
{
    Stem()
    {
        thread.startThread();
        threaded = TakeWriter::open (file.getFile(), rate, thread);
    }

    ~Stem() { thread.stopThread (2000); }

    juce::AudioBuffer<float> close()
    {
        threaded.reset();
        std::unique_ptr<juce::AudioFormatReader> reader (
            juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file.getFile()), true));
        juce::AudioBuffer<float> b;
        if (reader == nullptr)
            return b;
        b.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        return b;
    }

    juce::TemporaryFile file { ".wav" };
    juce::TimeSliceThread thread { "stem" };
    std::unique_ptr<TakeWriter> threaded;
};
} // namespace

TEST (FieldNode, WritesTheTakesPartOfEachBlockToItsStemAfterEverythingElse)
{
    for (int outs : { 2, 1 })
    {
        SCOPED_TRACE (outs);
        Field f (effect (outs, outs));
        f.node.level = 0.5f;
        f.node.lateSamples = 4;
        f.node.prepareToPlay (rate, 256);
        TakeRange range;
        const auto take = [&range] (int from, int to) {
            range.count = 1;
            range.stretches[0] = { from, to, 0 };
        };
        Stem stem;
        f.node.takeRange = &range;
        f.node.stemWriter = stem.threaded.get();

        auto feed = [&f, outs] (int index) {
            f.buffer.setSize (outs, 256, false, false, true);
            for (int c = 0; c < outs; ++c)
                for (int i = 0; i < 256; ++i)
                    f.buffer.setSample (c, i, (float) (index * 256 + i) / 4096.0f * (c == 0 ? 1.0f : -1.0f));
            f.node.processBlock (f.buffer, f.midi);
        };

        feed (0);        // no take in this block
        take (100, 300); // the take starts at sample 100
        feed (1);
        take (0, 256);
        feed (2);
        take (0, 50); // ... and ends at sample 50
        feed (3);
        f.node.stemWriter = nullptr;
        take (0, 256);
        feed (4);

        const auto written = stem.close();
        ASSERT_EQ (written.getNumChannels(), 2);
        ASSERT_EQ (written.getNumSamples(), 156 + 256 + 50);
        for (int i = 0; i < written.getNumSamples(); ++i)
        {
            // Block 1 from sample 100 on: level 0.5 and 4 samples late.
            const auto source = 256 + 100 + i - 4;
            const auto expected = 0.5f * (float) source / 4096.0f;
            ASSERT_NEAR (written.getSample (0, i), expected, 1e-6f) << i;
            ASSERT_NEAR (written.getSample (1, i), outs == 2 ? -expected : expected, 1e-6f) << i;
        }
    }
}

#include "engine/EngineFixture.h"
#include "engine/HostedRig.h"
#include "model/FactoryRigs.h"
#include "model/Folders.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
constexpr double rate = Hosted::rate;
constexpr float positionScale = 8388608.0f; // the position product writes sample positions / 2^23

// A take of a rig whose product plays its own transport positions and whose interface input 1-2
// brings them too: every file read back in positions, so each stem shows how far behind the
// transport it runs.
class LineUp : public EngineFixture
{
protected:
    LineUp()
    {
        auto counter = instrument ("ZUNO POS");
        counter.sound = FakeSpec::Sound::position;
        maker.add (counter);
        maker.add (effect ("ZUNO KOLMER"));
    }

    ~LineUp() override { engine.reset(); } // the take's files are closed before the home goes

    // Records one bar and what the stop lets run to the next bar line, with the positions on the
    // interface input, and plays on while the sound of that bar line comes out; gives back every
    // file of the take by name, in positions.
    std::map<juce::String, std::vector<std::array<int, 2>>> recordTake()
    {
        settle();
        const auto folder = takesFolder().getChildFile ("T " + juce::String (++takes));
        engine->takes.start (folder);
        engine->clock.togglePlay();
        juce::AudioBuffer<float> buffer (2, engine->blockSize);
        juce::MidiBuffer midi;
        int position = 0;
        for (int blocks = 0, after = 0; after < 8 && blocks < 10000; ++blocks)
        {
            if (engine->takes.state() == Takes::State::idle)
                ++after;
            if (blocks == 200)
                engine->takes.stop();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, (float) (position + i) / positionScale);
            engine->processBlock (buffer, midi);
            position += buffer.getNumSamples();
        }
        engine->clock.togglePlay();
        engine->timerCallback();

        std::map<juce::String, std::vector<std::array<int, 2>>> files;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.wav", juce::File::findFiles))
        {
            const std::unique_ptr<juce::AudioFormatReader> reader (
                juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (entry.getFile()), true));
            if (reader == nullptr)
                continue;
            juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
            auto& frames = files[entry.getFile().getFileNameWithoutExtension()];
            for (int i = 0; i < audio.getNumSamples(); ++i)
                frames.push_back ({ juce::roundToInt (audio.getSample (0, i) * positionScale),
                                    juce::roundToInt (audio.getSample (1, i) * positionScale) });
        }
        return files;
    }

    ProductHome home { ProductHome::Start::empty };
    int takes = 0;
};
} // namespace

// Every path from the products and the interface inputs to the main out runs the lookahead behind
// the transport once: a chain delays at its head, what follows adds nothing; a box is held back by
// what remains of the lookahead after its own lateness, and what follows it adds nothing; where the
// river's input meets a product's sound, the river's is held back to meet it; a loop's way back
// carries no line-up round. Each field goes straight out as well as on, so the stems sum to the
// main out; the take opens where the sound of its first bar line comes out.
TEST_F (LineUp, EveryPathRunsTheLookaheadBehindTheTransportOnce)
{
    // What a stem holds: the sum of the positions of its sources, each `shift` samples behind.
    struct Term
    {
        bool input; // the interface input, else the position product
        int shift;
    };
    struct Row
    {
        const char* name;
        // Builds the rig; gives back the fields in rig order and each one's terms for a lookahead.
        std::function<std::vector<juce::String>()> build;
        std::function<std::vector<std::vector<Term>> (double lookahead)> heard;
    };
    auto to = [] (const juce::String& uid) { return "field:" + uid; };
    const std::vector<Row> rows {
        { "two products",
          [&] {
              const auto a = addField ("ZUNO POS", instrumentKind);
              const auto b = addField ("ZUNO SIVO", effectKind);
              addGate (audioKind, to (a), mainOut);
              addGate (audioKind, to (a), to (b));
              addGate (audioKind, to (b), mainOut);
              return std::vector<juce::String> { a, b };
          },
          [] (double l) {
              return std::vector<std::vector<Term>> { { { false, samplesOf (l) } }, { { false, samplesOf (l) } } };
          } },
        { "three products",
          [&] {
              const auto a = addField ("ZUNO POS", instrumentKind);
              const auto b = addField ("ZUNO SIVO", effectKind);
              const auto c = addField ("ZUNO KOLMER", effectKind);
              addGate (audioKind, to (a), mainOut);
              addGate (audioKind, to (a), to (b));
              addGate (audioKind, to (b), mainOut);
              addGate (audioKind, to (b), to (c));
              addGate (audioKind, to (c), mainOut);
              return std::vector<juce::String> { a, b, c };
          },
          [] (double l) {
              const Term late { false, samplesOf (l) };
              return std::vector<std::vector<Term>> { { late }, { late }, { late } };
          } },
        { "a box in a chain",
          [&] {
              const auto box = addField ("BOX", hardwareKind);
              field (box).setProperty (keys::late, 5.0, nullptr);
              const auto b = addField ("ZUNO SIVO", effectKind);
              addGate (audioKind, to (box), mainOut);
              addGate (audioKind, to (box), to (b));
              addGate (audioKind, to (b), mainOut);
              return std::vector<juce::String> { box, b };
          },
          [] (double l) {
              const Term back { true, samplesOf (juce::jmax (l - 5.0, 0.0)) };
              return std::vector<std::vector<Term>> { { back }, { back } };
          } },
        { "the river beside a product",
          [&] {
              const auto a = addField ("ZUNO POS", instrumentKind);
              const auto b = addField ("ZUNO SIVO", effectKind);
              addGate (audioKind, to (a), mainOut);
              addGate (audioKind, to (a), to (b));
              addGate (audioKind, "in:1", to (b));
              addGate (audioKind, to (b), mainOut);
              return std::vector<juce::String> { a, b };
          },
          [] (double l) {
              return std::vector<std::vector<Term>> { { { false, samplesOf (l) } },
                                                      { { false, samplesOf (l) }, { true, samplesOf (l) } } };
          } },
        { "a loop round a chain from the river",
          [&] {
              const auto a = addField ("ZUNO SIVO", effectKind);
              const auto b = addField ("ZUNO KOLMER", effectKind);
              addGate (audioKind, "in:1", to (a));
              addGate (audioKind, to (a), mainOut);
              addGate (audioKind, to (a), to (b));
              addGate (audioKind, to (b), mainOut);
              const auto loop = addGate (audioKind, to (b), to (a), 0.0);
              gate (loop).setProperty (keys::loop, true, nullptr);
              return std::vector<juce::String> { a, b };
          },
          [] (double l) {
              const Term late { true, samplesOf (l) };
              return std::vector<std::vector<Term>> { { late }, { late } };
          } },
    };

    for (const auto& row : rows)
        for (const auto lookahead : { 0.0, 20.0, 50.0 })
        {
            SCOPED_TRACE (std::string (row.name) + ", lookahead " + std::to_string (lookahead));
            engine = std::make_unique<Engine> (maker, hub);
            prepare();
            engine->rig.setProperty (keys::lookahead, lookahead, nullptr);
            const auto fields = row.build();
            const auto heard = row.heard (lookahead);
            auto files = recordTake();

            const auto& main = files["MAIN OUT (THE WHOLE MIX)"];
            ASSERT_GT (main.size(), 96000u);
            ASSERT_EQ (files.size(), fields.size() + 1);
            std::vector<std::vector<std::array<int, 2>>*> stems;
            for (auto& [name, frames] : files)
                if (name != "MAIN OUT (THE WHOLE MIX)")
                    stems.push_back (&frames);

            for (size_t f = 0; f < fields.size(); ++f)
            {
                SCOPED_TRACE ("stem " + std::to_string (f + 1));
                ASSERT_EQ (stems[f]->size(), main.size());
                for (int i = 0; i < (int) main.size(); ++i)
                {
                    int expected = 0;
                    for (const auto& term : heard[f])
                        expected += juce::jmax (i + samplesOf (lookahead) - term.shift, 0);
                    ASSERT_EQ ((*stems[f])[(size_t) i][0], expected) << i;
                    ASSERT_EQ ((*stems[f])[(size_t) i][1], expected) << i;
                }
            }
            for (size_t i = 0; i < main.size(); ++i)
                for (int c = 0; c < 2; ++c)
                {
                    int sum = 0;
                    for (const auto* stem : stems)
                        sum += (*stem)[i][(size_t) c];
                    ASSERT_EQ (sum, main[i][(size_t) c]) << i;
                }
        }
}

//==================================================================================================
namespace
{
// The rigs in which paths of different delays meet, each with an impulse on in:1.
struct RigRow
{
    const char* name;
    std::function<void (Hosted&)> build;
};

std::vector<RigRow> meetingRigs()
{
    // A microphone into SIVO and QUINTARO, both to the main out, and VELDAN straight out and sent
    // into SIVO as well: with that send as it is, closed, at 0, and with VELDAN off.
    auto sharedReverb = [] (std::function<void (Hosted&, juce::ValueTree & send, const juce::String& veldan)> how) {
        return [how] (Hosted& h) {
            const auto sivo = h.field ("ZUNO SIVO", effectKind);
            const auto quintaro = h.field ("ZUNO QUINTARO", effectKind);
            const auto veldan = h.field ("ZUNO VELDAN", instrumentKind);
            h.gate ("in:1", sivo);
            h.gate ("in:1", quintaro);
            h.gate (sivo, mainOut);
            h.gate (quintaro, mainOut);
            h.gate (veldan, mainOut);
            auto send = h.gate (veldan, sivo);
            how (h, send, veldan);
        };
    };
    return {
        { "a shared reverb", sharedReverb ([] (Hosted&, juce::ValueTree&, const juce::String&) {}) },
        { "a shared reverb, its send closed", sharedReverb ([] (Hosted&, juce::ValueTree& send, const juce::String&) {
              send.setProperty (keys::on, false, nullptr);
          }) },
        { "a shared reverb, its send at 0", sharedReverb ([] (Hosted&, juce::ValueTree& send, const juce::String&) {
              send.setProperty (keys::amount, 0.0, nullptr);
          }) },
        { "a shared reverb, VELDAN off", sharedReverb ([] (Hosted& h, juce::ValueTree&, const juce::String& veldan) {
              h.fieldTree (veldan).setProperty (keys::on, false, nullptr);
          }) },
        { "the input straight out beside SIVO",
          [] (Hosted& h) {
              const auto sivo = h.field ("ZUNO SIVO", effectKind);
              h.gate ("in:1", mainOut);
              h.gate ("in:1", sivo);
              h.gate (sivo, mainOut);
          } },
        { "a chain with the input beside it",
          [] (Hosted& h) {
              const auto sivo = h.field ("ZUNO SIVO", effectKind);
              const auto quintaro = h.field ("ZUNO QUINTARO", effectKind);
              h.gate ("in:1", sivo);
              h.gate (sivo, quintaro);
              h.gate ("in:1", quintaro);
              h.gate (quintaro, mainOut);
          } },
        { "AGUA PRIMERA with the input into its return and straight out",
          [] (Hosted& h) {
              for (const auto& rig : factory::rigs())
                  if (rig.name == "AGUA PRIMERA")
                      h.engine.loadRig (rig.build (standIns()), "AGUA PRIMERA");
              for (const auto& f : h.engine.rig.getChildWithName (keys::FIELDS))
                  if (props::fieldReturn.readFlag (f))
                      h.gate ("in:1", "field:" + f[keys::uid].toString());
              h.gate ("in:1", mainOut);
          } },
    };
}
} // namespace

// Where paths of different delays meet, whatever gates are open, closed or at 0 and whichever
// products are on, every sound reaches the main out once, exactly the lookahead late: the whole
// main out is the one the rig gives without a lookahead, moved by it, after that much silence.
// (The products first run a moment without sound, so that the impulse and the transport find
// them settled whatever delay lies before them.)
TEST (HostedLineUp, EachSoundIsHeardOnceAtTheLookahead)
{
    ASSERT_TRUE (ProductHome::productsWereBuilt());
    constexpr double seconds = 0.6;
    for (const auto& row : meetingRigs())
        for (const int block : { 64, 512 })
        {
            std::vector<float> without;
            for (const auto lookahead : { 0.0, 20.0, 50.0 })
            {
                SCOPED_TRACE (std::string (row.name) + ", blocks of " + std::to_string (block) + ", lookahead "
                              + std::to_string (lookahead));
                Hosted h (standIns(), block);
                row.build (h);
                h.engine.rig.setProperty (keys::lookahead, lookahead, nullptr);
                h.play (0.2, silence, true);
                const auto start = h.played;
                const auto out = h.play (seconds, [start] (int i) { return impulse (i - start); });
                ASSERT_FALSE (out.empty());
                if (lookahead == 0.0)
                {
                    without = out;
                    ASSERT_GT (std::abs (out[0]), 1e-4f) << "the impulse's sound starts at once";
                    continue;
                }
                const auto total = (int) out.size() / 2, shift = samplesOf (lookahead);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < total; ++i)
                    {
                        const auto expected = i < shift ? 0.0f : without[(size_t) (c * total + i - shift)];
                        ASSERT_NEAR (out[(size_t) (c * total + i)], expected, 1e-4f) << "channel " << c << ", " << i;
                    }
            }
        }
}

// A sine on the input of the shared reverb: the lookahead moves it, and leaves its level alone.
TEST (HostedLineUp, ALookaheadLeavesASinesLevelAlone)
{
    ASSERT_TRUE (ProductHome::productsWereBuilt());
    const auto rig = meetingRigs().front();
    for (const auto hz : { 25.0, 75.0, 125.0, 440.0 })
    {
        SCOPED_TRACE (std::to_string (hz) + " Hz");
        double level[2] {};
        for (const int k : { 0, 1 })
        {
            Hosted h (standIns(), 512);
            rig.build (h);
            h.engine.rig.setProperty (keys::lookahead, k == 0 ? 0.0 : 20.0, nullptr);
            const auto sine = [hz] (int i) {
                return 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);
            };
            h.play (1.0, sine, true);
            const auto out = h.play (1.0, sine, true);
            ASSERT_FALSE (out.empty());
            double sum = 0.0;
            for (const auto v : out)
                sum += (double) v * v;
            level[k] = 10.0 * std::log10 (sum / (double) out.size());
        }
        EXPECT_NEAR (level[1], level[0], 0.2);
    }
}

// A take of the shared reverb at a lookahead of 20 ms with an impulse on bar 1: its first frame is
// the sound of that bar line, as the main out gave it 20 ms later; it holds whole bars of it; and
// its stems sum to its main out.
TEST (HostedLineUp, ATakeHoldsTheSoundOfItsBars)
{
    ASSERT_TRUE (ProductHome::productsWereBuilt());
    ProductHome home { ProductHome::Start::empty };
    for (const int block : { 64, 512 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (block));
        const auto folder = takesFolder().getChildFile ("T " + juce::String (block));
        {
            Hosted h (standIns(), block);
            meetingRigs().front().build (h);
            h.engine.rig.setProperty (keys::lookahead, 20.0, nullptr);
            h.engine.handleUpdateNowIfNeeded();
            h.engine.takes.start (folder);
            std::vector<float> left;
            h.heard = [&left] (const juce::AudioBuffer<float>& b) {
                for (int i = 0; i < b.getNumSamples(); ++i)
                    left.push_back (b.getSample (0, i));
            };
            const auto bar = (int) std::llround (4.0 * 60.0 / props::tempo.read (h.engine.rig) * rate);
            h.play (2.5, impulse);
            const auto bars = (h.played + bar - 1) / bar; // it ends on the next bar line
            ASSERT_TRUE (h.engine.takes.stop());
            for (int i = 0; i < 1000 && h.engine.takes.state() != Takes::State::idle; ++i)
                h.play (0.01, impulse);
            h.play (0.1, impulse);
            h.engine.timerCallback();
            ASSERT_EQ (h.engine.takes.lastFolder(), folder.getFullPathName());

            std::map<juce::String, juce::AudioBuffer<float>> files;
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.wav", juce::File::findFiles))
            {
                const std::unique_ptr<juce::AudioFormatReader> reader (
                    juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (entry.getFile()), true));
                ASSERT_NE (reader, nullptr);
                auto& audio = files[entry.getFile().getFileNameWithoutExtension()];
                audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
                reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
            }
            ASSERT_EQ (files.size(), 4u);
            const auto& main = files["MAIN OUT (THE WHOLE MIX)"];
            EXPECT_EQ (main.getNumSamples(), bars * bar);
            ASSERT_GE ((int) left.size(), main.getNumSamples() + 960);
            for (int i = 0; i < main.getNumSamples(); ++i)
                ASSERT_NEAR (main.getSample (0, i), left[(size_t) i + 960], 1e-5f) << i;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < main.getNumSamples(); ++i)
                {
                    float sum = 0.0f;
                    for (const auto& [name, audio] : files)
                        if (name != "MAIN OUT (THE WHOLE MIX)")
                        {
                            ASSERT_EQ (audio.getNumSamples(), main.getNumSamples()) << name;
                            sum += audio.getSample (c, i);
                        }
                    ASSERT_NEAR (sum, main.getSample (c, i), 1e-5f) << c << ", " << i;
                }
        }
    }
}

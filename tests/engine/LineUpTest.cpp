#include "engine/EngineFixture.h"
#include "model/Folders.h"
#include "support/ProductHome.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
constexpr double rate = 48000.0;
constexpr float positionScale = 8388608.0f; // the position product writes sample positions / 2^23

int samplesOf (double ms) { return (int) std::llround (ms * 0.001 * rate); }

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
    // interface input; gives back every file of the take by name, in positions.
    std::map<juce::String, std::vector<std::array<int, 2>>> recordTake()
    {
        settle();
        const auto folder = takesFolder().getChildFile ("T " + juce::String (++takes));
        engine->takes.start (folder);
        engine->clock.togglePlay();
        juce::AudioBuffer<float> buffer (2, engine->blockSize);
        juce::MidiBuffer midi;
        int position = 0;
        for (int blocks = 0; engine->takes.state() != Takes::State::idle && blocks < 10000; ++blocks)
        {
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
// river's input meets a product's sound, the node follows the product's, and the river's comes
// through as early as it came in; a loop's way back carries no line-up round. Each field goes
// straight out as well as on, so the stems sum to the main out.
TEST_F (LineUp, EveryPathRunsTheLookaheadBehindTheTransportOnce)
{
    // What a stem holds: the sum of the positions of its sources, each from `shift` samples on.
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
                                                      { { false, samplesOf (l) }, { true, 0 } } };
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
                        expected += i >= term.shift ? i - term.shift : 0;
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

#include "support/ProductHome.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <map>

namespace zuno::brenola::test
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr int samplesPerEighth = 12000; // at 120 beats per minute and 48 kHz

    // How a product is heard.
    enum class Sound
    {
        drums, // plays by itself while the transport runs, silent while it stands
        synth, // sounds from a MIDI note
        bells, // MIDI in, MIDI out, no audio
        tail,  // an effect whose click rings on after its block
        shaper // an effect that works sample by sample: nothing comes after the click
    };

    struct Expected
    {
        const char* name;
        const char* category;
        int ins, outs;
        bool instrument;
        Sound sound;
    };

    void PrintTo (const Expected& e, std::ostream* out) { *out << e.name; }

    const Expected eight[] = {
        { "ZUNO FEVA", "Instrument|Generator", 0, 0, true, Sound::bells },
        { "ZUNO KOLMER", "Fx|Distortion", 2, 2, false, Sound::shaper },
        { "ZUNO QUINTARO", "Fx|Delay", 2, 2, false, Sound::tail },
        { "ZUNO RUMA", "Instrument|Synth", 0, 2, true, Sound::synth },
        { "ZUNO SIVO", "Fx|Reverb", 2, 2, false, Sound::tail },
        { "ZUNO SOLVIN", "Fx|Dynamics", 2, 2, false, Sound::shaper },
        { "ZUNO TOMRIX", "Instrument|Synth", 0, 2, true, Sound::synth },
        { "ZUNO VELDAN", "Instrument|Drum", 0, 2, true, Sound::drums },
    };

    // A transport at 120 beats per minute that moves on by one block per block played.
    struct Transport final : public juce::AudioPlayHead
    {
        bool playing = true;
        double beat = 0.0;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setBpm (120.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setPpqPosition (beat);
            info.setTimeInSeconds (beat / 2.0);
            info.setTimeInSamples ((juce::int64) std::llround (beat / 2.0 * rate));
            return info;
        }
    };

    struct Event
    {
        int position;
        juce::MidiMessage message;
    };

    // Everything a product gave over a run of blocks.
    struct Take
    {
        std::vector<std::vector<float>> audio; // one per output channel
        std::vector<Event> midi;               // positions counted from the take's start
        bool finite = true;

        double energy (int fromBlock, int toBlock) const
        {
            double sum = 0.0;
            for (const auto& channel : audio)
                for (auto i = (size_t) (fromBlock * block); i < (size_t) (toBlock * block) && i < channel.size(); ++i)
                    sum += (double) channel[i] * channel[i];
            return sum;
        }

        bool sameAs (const Take& other) const
        {
            if (audio != other.audio || midi.size() != other.midi.size())
                return false;
            for (size_t i = 0; i < midi.size(); ++i)
                if (midi[i].position != other.midi[i].position
                    || midi[i].message.getDescription() != other.midi[i].message.getDescription())
                    return false;
            return true;
        }
    };

    // What goes into block b: its audio (cleared before) and MIDI, and whether the transport plays.
    using Feed = std::function<void (int b, juce::AudioBuffer<float>&, juce::MidiBuffer&, Transport&)>;

    Take play (juce::AudioPluginInstance& product, int blocks, const Feed& feed)
    {
        Take take;
        Transport transport;
        const auto outs = product.getTotalNumOutputChannels();
        take.audio.resize ((size_t) outs);
        juce::AudioBuffer<float> buffer (juce::jmax (product.getTotalNumInputChannels(), outs), block);
        juce::MidiBuffer midi;
        product.setPlayHead (&transport);

        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            midi.clear();
            feed (b, buffer, midi, transport);
            product.processBlock (buffer, midi);

            for (int c = 0; c < outs; ++c)
                for (int i = 0; i < block; ++i)
                {
                    const auto v = buffer.getSample (c, i);
                    take.finite = take.finite && std::isfinite (v);
                    take.audio[(size_t) c].push_back (v);
                }
            for (const auto m : midi)
                take.midi.push_back ({ b * block + m.samplePosition, m.getMessage() });
            if (transport.playing)
                transport.beat += block / rate * 2.0;
        }
        product.setPlayHead (nullptr);
        return take;
    }

    // A short click at the start of the block: 64 samples, long enough that a product that
    // holds samples (a crusher) cannot step over it.
    void click (juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (c, i, 0.5f);
    }

    // The run each kind of product is heard with, and how many blocks it takes.
    constexpr int silentBlocks = 8; // the product gets nothing for these first blocks

    Take hear (juce::AudioPluginInstance& product, Sound sound)
    {
        switch (sound)
        {
            case Sound::drums: // stands still, then plays from beat 0
                return play (product, silentBlocks + 16,
                             [] (int b, auto&, auto&, Transport& t) { t.playing = b >= silentBlocks; });

            case Sound::synth: // a note comes after the silence and is let go later
                return play (product, silentBlocks + 24, [] (int b, auto&, juce::MidiBuffer& midi, Transport&) {
                    if (b == silentBlocks)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
                    if (b == silentBlocks + 8)
                        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
                });

            case Sound::bells: // two keys held from beat 0 for 60 blocks (a little over five eighths)
                return play (product, 80, [] (int b, auto&, juce::MidiBuffer& midi, Transport&) {
                    if (b == 0)
                    {
                        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
                        midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
                    }
                    if (b == 60)
                    {
                        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
                        midi.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
                    }
                });

            case Sound::tail:
            case Sound::shaper: // silence, then one click; 48 blocks is longer than the delay's echo
                return play (product, silentBlocks + 48,
                             [] (int b, juce::AudioBuffer<float>& audio, auto&, Transport&) {
                                 if (b == silentBlocks)
                                     click (audio);
                             });
        }
        return {};
    }

    // The eight bundles in a throw-away home, scanned once per suite with JUCE's VST3 format.
    class Products : public ::testing::Test
    {
    public:
        static void SetUpTestSuite()
        {
            home = std::make_unique<ProductHome>();
            format = std::make_unique<juce::VST3PluginFormat>();
            for (const auto& file : format->searchPathsForPlugins (format->getDefaultLocationsToSearch(), true, false))
                if (juce::File (file).isAChildOf (home->pluginFolder()))
                    format->findAllTypesForFile (found, file);
        }

        static void TearDownTestSuite()
        {
            found.clear();
            format.reset();
            home.reset();
        }

    protected:
        void SetUp() override
        {
            if (! ProductHome::productsWereBuilt())
                GTEST_SKIP() << "this build has no products";
        }

        static const juce::PluginDescription* describe (const juce::String& name)
        {
            for (const auto* d : found)
                if (d->name == name)
                    return d;
            return nullptr;
        }

        // A prepared instance, made synchronously on this (the message) thread.
        static std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& name)
        {
            const auto* description = describe (name);
            if (description == nullptr)
                return nullptr;
            juce::String error;
            auto instance = format->createInstanceFromDescription (*description, rate, block, error);
            EXPECT_TRUE (error.isEmpty()) << error.toStdString();
            if (instance != nullptr)
                instance->prepareToPlay (rate, block);
            return instance;
        }

        static inline std::unique_ptr<ProductHome> home;
        static inline std::unique_ptr<juce::VST3PluginFormat> format;
        static inline juce::OwnedArray<juce::PluginDescription> found;
    };

    TEST_F (Products, TheHomeFolderHoldsExactlyTheEight)
    {
        ASSERT_EQ (found.size(), 8);
        juce::StringArray names, identifiers;
        for (const auto* d : found)
        {
            names.add (d->name);
            identifiers.addIfNotAlreadyThere (d->createIdentifierString());
            EXPECT_TRUE (juce::File (d->fileOrIdentifier).getFileName().startsWith ("ZUNO")) << d->fileOrIdentifier;
        }
        names.sort (false);
        EXPECT_EQ (names, ProductHome::builtProductNames());
        EXPECT_EQ (identifiers.size(), 8);
    }

    TEST (ProductsHome, LendsAThrowAwayHomeAndGivesTheRealOneBack)
    {
        const auto before = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        juce::File folder;
        {
            ProductHome home (ProductHome::Start::empty);
            folder = home.home();
            EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), folder);
            EXPECT_EQ (juce::File ("~/.vst3"), home.pluginFolder());
            EXPECT_TRUE (home.pluginFolder().isDirectory());
            EXPECT_EQ (home.pluginFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

            if (ProductHome::productsWereBuilt())
            {
                ASSERT_TRUE (home.install ("ZUNO SIVO"));
                EXPECT_FALSE (home.bundle ("ZUNO SIVO").findChildFiles (juce::File::findFiles, true).isEmpty());
                EXPECT_TRUE (home.uninstall ("ZUNO SIVO"));
                EXPECT_FALSE (home.bundle ("ZUNO SIVO").exists());
            }
            EXPECT_FALSE (home.install ("ZUNO NOTHING"));
        }
        EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), before);
        EXPECT_FALSE (folder.exists());
    }

    class EachProduct : public Products, public ::testing::WithParamInterface<Expected>
    {};

    TEST_P (EachProduct, DescribesItselfToTheHost)
    {
        const auto& expected = GetParam();
        const auto* d = describe (expected.name);
        ASSERT_NE (d, nullptr);
        EXPECT_EQ (d->pluginFormatName, "VST3");
        EXPECT_EQ (d->manufacturerName, "Hylex");
        EXPECT_EQ (d->category, expected.category);
        EXPECT_EQ (d->numInputChannels, expected.ins);
        EXPECT_EQ (d->numOutputChannels, expected.outs);
        EXPECT_EQ (d->isInstrument, expected.instrument);
        EXPECT_EQ (juce::File (d->fileOrIdentifier).getFileName(), juce::String (expected.name) + ".vst3");
    }

    TEST_P (EachProduct, LoadsPlaysRepeatablyAndKeepsItsState)
    {
        const auto& expected = GetParam();
        auto product = load (expected.name);
        auto twin = load (expected.name);
        ASSERT_NE (product, nullptr);
        ASSERT_NE (twin, nullptr);

        // Its own knobs: two to four, all automatable (the host adds a bypass of its own).
        int knobs = 0;
        for (auto* p : product->getParameters())
            if (p != product->getBypassParameter())
            {
                ++knobs;
                EXPECT_TRUE (p->isAutomatable()) << p->getName (64);
            }
        EXPECT_GE (knobs, 2);
        EXPECT_LE (knobs, 4);
        EXPECT_TRUE (product->hasEditor());

        const auto take = hear (*product, expected.sound);
        EXPECT_TRUE (take.finite);
        EXPECT_TRUE (take.sameAs (hear (*twin, expected.sound))) << "two instances played the same run differently";
        EXPECT_EQ (take.energy (0, silentBlocks), 0.0) << "sound before anything came in";

        switch (expected.sound)
        {
            case Sound::drums:
            case Sound::synth: EXPECT_GT (take.energy (silentBlocks, silentBlocks + 16), 0.0); break;
            case Sound::bells: EXPECT_FALSE (take.midi.empty()); break;
            case Sound::tail:
                EXPECT_GT (take.energy (silentBlocks + 1, silentBlocks + 48), 0.0) << "no tail after the click";
                break;
            case Sound::shaper:
                EXPECT_GT (take.energy (silentBlocks, silentBlocks + 1), 0.0);
                EXPECT_EQ (take.energy (silentBlocks + 1, silentBlocks + 48), 0.0) << "sound after the click";
                break;
        }

        // Its state carries its knobs and comes back byte for byte.
        auto* knob = product->getParameters()[0];
        knob->setValueNotifyingHost (0.8f);
        play (*product, 1, [] (int, auto&, auto&, Transport&) {}); // the change reaches the product with a block
        juce::MemoryBlock saved, again;
        product->getStateInformation (saved);
        twin->setStateInformation (saved.getData(), (int) saved.getSize());
        twin->getStateInformation (again);
        EXPECT_EQ (twin->getParameters()[0]->getValue(), 0.8f);
        EXPECT_TRUE (again == saved) << "state of " << saved.getSize() << " bytes came back as " << again.getSize();
    }

    TEST_F (Products, FevaRingsHeldKeysInTimeAndEndsEveryBell)
    {
        auto feva = load ("ZUNO FEVA");
        ASSERT_NE (feva, nullptr);

        // With the transport running from beat 0: a bell on every eighth while the keys are held,
        // from the keys and their octave, each lasting half an eighth.
        const auto take = hear (*feva, Sound::bells);
        std::vector<int> starts, ends;
        std::map<int, int> ringing;
        for (const auto& e : take.midi)
        {
            const auto note = e.message.getNoteNumber();
            if (e.message.isNoteOn())
            {
                starts.push_back (e.position);
                ++ringing[note];
                EXPECT_TRUE (note == 60 || note == 64 || note == 72 || note == 76) << note;
            }
            else if (e.message.isNoteOff())
            {
                ends.push_back (e.position);
                EXPECT_GT (ringing[note]--, 0) << "an end without a start, note " << note;
            }
        }
        EXPECT_EQ (starts, (std::vector<int> { 0, samplesPerEighth, 2 * samplesPerEighth }));
        const auto half = samplesPerEighth / 2;
        EXPECT_EQ (ends, (std::vector<int> { half, half + samplesPerEighth, half + 2 * samplesPerEighth }));
        for (const auto& [note, count] : ringing)
            EXPECT_EQ (count, 0) << "note " << note << " never ended";

        // With the transport standing still it keeps its own time from the first key.
        const auto first = 3 * block + 100;
        const auto standing = play (*feva, 40, [] (int b, auto&, juce::MidiBuffer& midi, Transport& t) {
            t.playing = false;
            if (b == 3)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 100);
        });
        starts.clear();
        for (const auto& e : standing.midi)
            if (e.message.isNoteOn())
                starts.push_back (e.position);
        EXPECT_EQ (starts, (std::vector<int> { first, first + samplesPerEighth }));
    }

    TEST_F (Products, SolvinListensToItsSideChainOnceTheHostTurnsItOn)
    {
        auto solvin = load ("ZUNO SOLVIN");
        ASSERT_NE (solvin, nullptr);
        solvin->releaseResources();
        ASSERT_TRUE (solvin->enableAllBuses());
        solvin->prepareToPlay (rate, block);
        ASSERT_EQ (solvin->getTotalNumInputChannels(), 4);

        // A quiet main input (-20 dB, below the threshold); the side chain is silent, then loud.
        const auto take = play (*solvin, 40, [] (int b, juce::AudioBuffer<float>& audio, auto&, Transport&) {
            for (int i = 0; i < block; ++i)
            {
                audio.setSample (0, i, 0.1f);
                audio.setSample (1, i, 0.1f);
                audio.setSample (2, i, b >= 20 ? 1.0f : 0.0f);
                audio.setSample (3, i, b >= 20 ? 1.0f : 0.0f);
            }
        });
        EXPECT_EQ (take.audio[0][20 * block - 1], 0.1f) << "turned down with a silent side chain";
        EXPECT_LT (take.audio[0][40 * block - 1], 0.05f) << "not turned down by a loud side chain";
        EXPECT_EQ (take.audio[0][40 * block - 1], take.audio[1][40 * block - 1]);
    }

    INSTANTIATE_TEST_SUITE_P (Products, EachProduct, ::testing::ValuesIn (eight), [] (const auto& row) {
        return juce::String (row.param.name).fromFirstOccurrenceOf ("ZUNO ", false, false).toStdString();
    });
} // namespace
} // namespace zuno::brenola::test

#include "engine/EngineFixture.h"
#include "support/BundleMaker.h"
#include "support/ProductHome.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// What one change to a rig that plays does to the sound, and its undo and its redo: the largest
// step from one sample to the next in the 150 ms after each, against the signal's own largest
// step around it (the 100 ms before, and the 100 ms from 200 ms after, when it has settled); a
// run of silence in those 150 ms where it sounds before and after; a sample that is not a number.
struct Heard
{
    double ratio = 0.0; // the jump against the signal's own
    bool gap = false;
    bool nonNumber = false;
};

class LiveChanges : public EngineFixture
{
protected:
    static constexpr double rate = 48000.0;

    void SetUp() override
    {
        ASSERT_TRUE (ProductHome::productsWereBuilt());
        bundles = std::make_unique<BundleMaker> (ProductHome::builtProducts());
        hub.inputList = { "Keys" };
    }

    void TearDown() override { engine.reset(); }

    enum class Signal
    {
        sine, // a 220 Hz sine at 0.5 into the interface's first pair, through SIVO to the main out
        chord // RUMA holding a three-note chord from the keys, into the main out
    };

    // What a row works on: the field that sounds and its gate to the main out.
    struct Rig
    {
        bool sine = true;
        juce::String playing, gate;
    };

    Maker::Entry entry (const juce::String& name)
    {
        Maker::Entry e;
        bundles->find (name, "VST3", e);
        return e;
    }

    Rig build (Signal signal, int block)
    {
        engine.reset();
        hub.inputList = { "Keys" };
        engine = std::make_unique<Engine> (*bundles, hub);
        prepare (rate, block);
        Rig r;
        r.sine = signal == Signal::sine;
        if (r.sine)
        {
            r.playing = addField ("ZUNO SIVO", effectKind);
            addGate (audioKind, "in:1", "field:" + r.playing);
        }
        else
        {
            r.playing = addField ("ZUNO RUMA", instrumentKind);
            addGate (midiKind, "midiin:Keys", "field:" + r.playing);
        }
        r.gate = addGate (audioKind, "field:" + r.playing, mainOut);
        settle();
        return r;
    }

    // 0.8 s: a whole number of blocks of either size, and of the sine's periods.
    static constexpr int stretch = 38400;

    // Renders the rig in its blocks for 0.8 s, the sine fed in, the engine's timer running as the
    // message loop would run it; the main out is kept. Each stretch starts where the sine peaks,
    // so that what starts or stops it at once there is heard at its loudest.
    void play()
    {
        const auto block = engine->blockSize;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < stretch / block; ++b)
        {
            settle();
            for (int i = 0; i < block; ++i)
            {
                const auto t = (double) sineAt++ / rate + 0.25 / 220.0;
                const auto s = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }
            engine->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                heard[(size_t) c].insert (heard[(size_t) c].end(), buffer.getReadPointer (c),
                                          buffer.getReadPointer (c) + block);
            sinceTimer += block;
            if (sinceTimer >= (int) (0.033 * rate))
            {
                sinceTimer = 0;
                static_cast<juce::Timer&> (*engine).timerCallback();
            }
        }
    }

    size_t now() const { return heard[0].size(); }

    Heard judge (size_t at) const
    {
        const auto ms = [] (double t) { return (size_t) (t * rate / 1000.0); };
        double own = 0.0, jump = 0.0, before = 0.0, after = 0.0;
        Heard h;
        for (const auto& x : heard)
        {
            const auto step = [&x] (size_t i) { return (double) std::abs (x[i] - x[i - 1]); };
            const auto peak = [&x] (size_t from, size_t to) {
                double p = 0.0;
                for (auto i = from; i < to; ++i)
                    p = std::max (p, (double) std::abs (x[i]));
                return p;
            };
            for (auto i = at - ms (100); i < at; ++i)
                own = std::max (own, step (i));
            for (auto i = at + ms (200); i < at + ms (300); ++i)
                own = std::max (own, step (i));
            for (auto i = at; i < at + ms (150); ++i)
                jump = std::max (jump, step (i));
            before = std::max (before, peak (at - ms (100), at));
            after = std::max (after, peak (at + ms (200), at + ms (300)));
            for (const auto v : x)
                h.nonNumber = h.nonNumber || ! std::isfinite (v);
        }
        h.ratio = own > 1e-6 ? jump / own : (jump > 1e-4 ? 1000.0 : 0.0);

        // A millisecond of silence while it sounds on both sides is a hole.
        if (before > 1e-3 && after > 1e-3)
        {
            size_t run = 0;
            for (auto i = at; i < at + ms (150); ++i)
            {
                const auto quiet = std::abs (heard[0][i]) < 1e-5f && std::abs (heard[1][i]) < 1e-5f;
                run = quiet ? run + 1 : 0;
                h.gap = h.gap || run >= ms (1);
            }
        }
        return h;
    }

    std::unique_ptr<BundleMaker> bundles;
    std::array<std::vector<float>, 2> heard;
    juce::int64 sineAt = 0;
    int sinceTimer = 0;
};
} // namespace

// Every change a player makes while the rig plays, made into steady sound, then undone, then
// redone, at 64- and 512-sample blocks, on a sine through an effect and on a held chord: none
// jumps past three times the signal's own step, leaves a hole or gives a sample that is not a
// number. What comes into the signal path fades in from silence, what leaves it fades out.
TEST_F (LiveChanges, NoClickNoHoleNoNonNumber)
{
    struct Row
    {
        const char* name;
        std::function<void (Rig&)> setUp; // before the sound starts; no step
        std::function<void (Rig&)> change;
        std::function<void (Rig&)> back = {}; // what takes back a change that takes no undo step
    };

    juce::String other; // a second field, where a row needs one
    const auto returnQuintaro = [this, &other] (Rig&) {
        other = addField ("ZUNO QUINTARO", effectKind);
        field (other).setProperty (keys::ret, true, nullptr);
        addGate (audioKind, "field:" + other, mainOut);
    };
    const auto sceneWithLevel = [this] (Rig& r) {
        field (r.playing).setProperty (keys::level, 0.3, nullptr);
        engine->scenes.store (1);
        field (r.playing).setProperty (keys::level, 1.0, nullptr);
    };

    const std::vector<Row> rows {
        // Gain changes: they ramp today, and stay so.
        { "level", {}, [this] (Rig& r) { engine->setFieldLevel (r.playing, 0.4f); } },
        { "pan", {}, [this] (Rig& r) { engine->setFieldPan (r.playing, -0.8f); } },
        { "master", {}, [this] (Rig&) { engine->setMasterLevel (0.4f); } },
        { "mute",
          {},
          [this] (Rig& r) { engine->setFieldMute (r.playing, true); },
          [this] (Rig& r) { engine->setFieldMute (r.playing, false); } },
        { "solo of another field",
          [this, &other] (Rig&) {
              other = addField ("ZUNO VELDAN", instrumentKind);
              addGate (audioKind, "field:" + other, mainOut);
          },
          [this, &other] (Rig&) { engine->setFieldSolo (other, true); },
          [this, &other] (Rig&) { engine->setFieldSolo (other, false); } },
        { "gate amount", {}, [this] (Rig& r) { engine->setGateAmount (r.gate, 0.3f); } },
        { "gate closed", {}, [this] (Rig& r) { engine->setGateOpen (r.gate, false); } },
        { "field off", {}, [this] (Rig& r) { engine->setFieldOn (r.playing, false); } },
        { "scene called now", sceneWithLevel, [this] (Rig&) { engine->scenes.call (1, -1.0); } },
        { "tempo", {}, [this] (Rig&) { engine->setTempo (90.0); } },
        { "a rebuild elsewhere", {}, [this] (Rig&) { engine->addProduct (entry ("ZUNO VELDAN")); } },
        { "lookahead 0 to 30 ms", {}, [this] (Rig&) { engine->setLookahead (30.0); } },

        // What comes into the signal path and what leaves it.
        // The sine also straight out; the chord also into a reverb.
        { "a gate dug beside the path",
          [this, &other] (Rig& r) {
              if (r.sine)
                  return;
              other = addField ("ZUNO SIVO", effectKind);
              addGate (audioKind, "field:" + other, mainOut);
          },
          [this, &other] (Rig& r) {
              if (r.sine)
                  engine->digGate (GateKind::audio, "in:1", mainOut);
              else
                  engine->digGate (GateKind::audio, "field:" + r.playing, "field:" + other);
          } },
        { "a send's first move to 1 into a return", returnQuintaro,
          [this, &other] (Rig& r) { engine->setSend (r.playing, other, 1.0f); } },
        { "a send's first move to 0.2 into a return", returnQuintaro,
          [this, &other] (Rig& r) { engine->setSend (r.playing, other, 0.2f); } },
        { "QUINTARO added after the field",
          {},
          [this] (Rig& r) { engine->addAfter (r.playing, entry ("ZUNO QUINTARO")); } },
        { "the field removed", {}, [this] (Rig& r) { engine->removeField (r.playing); } },
    };

    const auto print = std::getenv ("BRENOLA_PRINT_JUMPS") != nullptr;
    for (const auto signal : { Signal::sine, Signal::chord })
        for (const auto block : { 64, 512 })
            for (const auto& row : rows)
            {
                const auto name = juce::String (row.name) + (signal == Signal::sine ? ", sine" : ", chord") + ", "
                                  + juce::String (block);
                SCOPED_TRACE (name);
                auto r = build (signal, block);
                other.clear();
                if (row.setUp)
                    row.setUp (r);
                settle();
                engine->undo.clearUndoHistory();
                heard = {};
                sineAt = 0;
                if (signal == Signal::chord)
                    for (const auto note : { 60, 64, 67 })
                        hub.deliver ("Keys", juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));

                play();
                const auto changed = now();
                row.change (r);
                play();
                const auto undone = now();
                if (row.back)
                    row.back (r);
                else
                    engine->undo.undo();
                play();
                const auto redone = now();
                if (row.back)
                    row.change (r);
                else
                    engine->undo.redo();
                play();

                const juce::StringArray moves { "change", "undo", "redo" }; // or taken back and made again
                juce::String figures;
                for (const auto& [move, at] :
                     { std::pair { 0, changed }, std::pair { 1, undone }, std::pair { 2, redone } })
                {
                    const auto h = judge (at);
                    EXPECT_LE (h.ratio, 3.0) << moves[move];
                    EXPECT_FALSE (h.gap) << moves[move];
                    EXPECT_FALSE (h.nonNumber) << moves[move];
                    figures << juce::String (h.ratio, 1) << (h.gap ? " (hole)" : "") << "  ";
                }
                if (print)
                    std::printf ("%-55s %s\n", name.toRawUTF8(), figures.toRawUTF8());
            }
}

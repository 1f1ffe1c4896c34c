// What the rig engine costs over the products it runs: the same products rendered through the
// engine and wired directly in a bare graph, at 48 kHz. A rig of the stage's kind, and rigs of
// 8, 32 and 128 fields (chains of an instrument and three effects, or instruments side by side)
// up to the 256 gates a rig may hold, at 64- and 512-sample blocks with a lookahead of 0 and of
// 20 ms: the engine's time against the bare graph's, and the engine's own cost as a share of a
// core. Then, paced in real time at 64 samples, the blocks that run past their deadline. Also
// counts heap allocations on the audio thread in steady state and times a rebuild after an
// unrelated edit. The last line is "engine/bare-graph ratio R".
//
// brenola_bench [steady] [paced] [stage] [chains|parallel] [8|32|128]   (none: all of them). Run it on one core of a quiet
// machine (taskset -c N): the figures are medians of interleaved rounds.
#include "support/BundleMaker.h"

#include "engine/Engine.h"
#include "fakes/FakePortHub.h"
#include "model/FactoryRigs.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

using namespace zuno::brenola;
using Graph = juce::AudioProcessorGraph;
using IO = Graph::AudioGraphIOProcessor;

namespace
{
constexpr double rate = 48000.0;

// A rig as a list of products and gates between them; -1 is the main out, -2 every MIDI input.
struct Shape
{
    struct Gate
    {
        bool midi;
        int from, to;
        float amount;
    };
    juce::String name;
    juce::StringArray products;
    std::vector<Gate> gates;
    std::vector<int> returns;
};

Shape stageRig()
{
    // Four instruments, a chain of three effects, one return fed by sends, MIDI gates.
    Shape s;
    s.name = "stage rig";
    s.products = { "ZUNO VELDAN", "ZUNO RUMA",     "ZUNO TOMRIX", "ZUNO RUMA", "ZUNO FEVA",
                   "ZUNO KOLMER", "ZUNO QUINTARO", "ZUNO SOLVIN", "ZUNO SIVO" };
    s.gates = { { true, -2, 4, 1 },    { true, 4, 1, 1 },     { true, -2, 2, 1 },    { true, -2, 3, 1 },
                { false, 0, 5, 1 },    { false, 1, 5, 1 },    { false, 2, 5, 1 },    { false, 3, 5, 1 },
                { false, 5, 6, 1 },    { false, 6, 7, 1 },    { false, 7, -1, 1 },   { false, 0, 8, 0.3f },
                { false, 1, 8, 0.3f }, { false, 2, 8, 0.3f }, { false, 3, 8, 0.3f }, { false, 8, -1, 1 } };
    s.returns = { 8 };
    return s;
}

const char* const instruments[] = { "ZUNO VELDAN", "ZUNO RUMA", "ZUNO TOMRIX", "ZUNO RUMA" };
const char* const effects[] = { "ZUNO KOLMER", "ZUNO QUINTARO", "ZUNO SIVO", "ZUNO SOLVIN" };

// fields / 4 chains of an instrument and three effects, eight gates each (two a field): the
// instrument played from every MIDI input into the first effect, each effect into the next,
// the last one out, and three gates past parts of the chain.
Shape chains (int fields)
{
    Shape s;
    s.name = "chains " + juce::String (fields);
    for (int c = 0; c < fields / 4; ++c)
    {
        const auto base = s.products.size();
        s.products.add (instruments[c % 4]);
        for (int e = 0; e < 3; ++e)
            s.products.add (effects[(c + e) % 4]);
        s.gates.push_back ({ true, -2, base, 1 });
        s.gates.push_back ({ false, base, base + 1, 1 });
        s.gates.push_back ({ false, base + 1, base + 2, 1 });
        s.gates.push_back ({ false, base + 2, base + 3, 1 });
        s.gates.push_back ({ false, base + 3, -1, 0.5f });
        s.gates.push_back ({ false, base, base + 2, 0.5f });
        s.gates.push_back ({ false, base + 1, -1, 0.5f });
        s.gates.push_back ({ false, base + 2, -1, 0.5f });
    }
    return s;
}

// Instruments side by side, each played from every MIDI input and straight out: two gates a
// field, every field at the head of its own path.
Shape parallel (int fields)
{
    Shape s;
    s.name = "parallel " + juce::String (fields);
    for (int f = 0; f < fields; ++f)
    {
        s.products.add (instruments[f % 4]);
        s.gates.push_back ({ true, -2, f, 1 });
        s.gates.push_back ({ false, f, -1, 0.25f });
    }
    return s;
}

juce::String describe (const Shape& shape)
{
    return shape.name + " (" + juce::String (shape.products.size()) + " fields / "
           + juce::String ((int) shape.gates.size()) + " gates)";
}

juce::ValueTree rigFor (const Shape& shape, Maker& maker, juce::StringArray& uids)
{
    auto rig = makeRig (shape.name.toUpperCase());
    for (const auto& product : shape.products)
    {
        juce::String uid;
        factory::addField (maker, rig, uid, product, effectKind, 1.0f);
        uids.add (uid);
    }
    auto end = [&] (int i) { return i == -1 ? mainOut : i == -2 ? everyMidiIn : "field:" + uids[i]; };
    for (const auto& g : shape.gates)
        factory::addGate (rig, g.midi ? midiKind : audioKind, end (g.from), end (g.to), g.amount);
    for (const auto i : shape.returns)
        factory::markReturn (rig, uids[i]);
    return rig;
}

// The same products wired straight into a bare graph: no field nodes, no gates.
struct BareRig
{
    Graph graph;
    Clock clock;
    Graph::NodeID in, out, midiIn;

    BareRig (const Shape& shape, test::BundleMaker& maker, int block)
    {
        graph.setPlayConfigDetails (2, 2, rate, block);
        graph.setPlayHead (&clock);
        in = graph.addNode (std::make_unique<IO> (IO::audioInputNode))->nodeID;
        out = graph.addNode (std::make_unique<IO> (IO::audioOutputNode))->nodeID;
        midiIn = graph.addNode (std::make_unique<IO> (IO::midiInputNode))->nodeID;
        std::vector<Graph::NodeID> ids;
        for (const auto& name : shape.products)
        {
            Maker::Entry e;
            juce::String error;
            maker.find (name, "VST3", e);
            ids.push_back (graph.addNode (maker.make (e, rate, block, error))->nodeID);
        }
        for (const auto& g : shape.gates)
        {
            const auto from = g.from == -2 ? midiIn : ids[(size_t) g.from];
            const auto to = g.to == -1 ? out : ids[(size_t) g.to];
            if (g.midi)
                graph.addConnection ({ { from, Graph::midiChannelIndex }, { to, Graph::midiChannelIndex } });
            else
                for (int ch = 0; ch < 2; ++ch)
                    graph.addConnection ({ { from, ch }, { to, ch } });
        }
        prepare (block);
        clock.setSampleRate (rate);
        clock.togglePlay();
    }

    void prepare (int block)
    {
        graph.setPlayConfigDetails (2, 2, rate, block);
        graph.prepareToPlay (rate, block);
    }

    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        clock.beginBlock (buffer.getNumSamples());
        graph.processBlock (buffer, midi);
        clock.endBlock();
    }
};

// One rig, run by the engine and by a bare graph side by side at one block size.
struct Pair
{
    Pair (const Shape& s, test::BundleMaker& m) : shape (s), maker (m)
    {
        hub.inputList = { "Keys" };
        juce::StringArray uids;
        engine.loadRig (rigFor (shape, maker, uids), "BENCH");
        bare = std::make_unique<BareRig> (shape, maker, 64);
    }

    // Both prepared for this block size, a chord held, and played past their first blocks.
    void prepare (int block)
    {
        engine.setPlayConfigDetails (2, 2, rate, block);
        engine.prepareToPlay (rate, block);
        engine.handleUpdateNowIfNeeded();
        if (! engine.clock.playing.load())
            engine.clock.togglePlay();
        bare->prepare (block);
        buffer.setSize (2, block);

        notes.clear();
        for (int note : { 48, 55, 60, 64 })
        {
            hub.deliver ("Keys", juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
            notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        }
        for (int i = 0; i < 50; ++i)
        {
            renderEngine();
            if (i == 0)
                renderBare (notes);
            else
                renderBare();
        }
    }

    void setLookahead (double ms)
    {
        engine.rig.setProperty (keys::lookahead, ms, nullptr);
        engine.handleUpdateNowIfNeeded();
        // Past any change of delay the setting brings. The bare graph plays as far, so that both
        // stay at the same place in the products' patterns (some cost more in some bars).
        for (int i = 0; i < (int) (rate * 0.1) / buffer.getNumSamples() + 2; ++i)
        {
            renderEngine();
            renderBare();
        }
    }

    void renderEngine()
    {
        buffer.clear();
        midi.clear();
        engine.processBlock (buffer, midi);
    }

    void renderBare() { renderBare (noMidi); }
    void renderBare (juce::MidiBuffer& m)
    {
        buffer.clear();
        bare->render (buffer, m);
        m.clear();
    }

    const Shape shape;
    test::BundleMaker& maker;
    test::FakePortHub hub;
    Engine engine { maker, hub };
    std::unique_ptr<BareRig> bare;
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi, noMidi, notes;
};

double secondsSince (juce::int64 start)
{
    return (double) (juce::Time::getHighResolutionTicks() - start)
           / (double) juce::Time::getHighResolutionTicksPerSecond();
}

// The processor time this thread has used, in seconds: on a busy machine, the time the thread
// waited for a processor is not counted.
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

// Steady state, back to back: the quickest of interleaved rounds of `seconds` of sound each, in
// the processor time the thread used (what others running on the machine add is left out as far
// as it can be).
struct Steady
{
    double engine = 0.0, bare = 0.0; // seconds per second of sound
    long engineAllocations = 0, bareAllocations = 0;
    int blocks = 0;

    double ratio() const { return engine / bare; }
    double ownCost() const { return engine - bare; } // share of a core
};

Steady measureSteady (Pair& pair, double seconds, int rounds)
{
    Steady s;
    const auto block = pair.buffer.getNumSamples();
    const auto blocks = juce::jmax (1, (int) (rate * seconds / block));
    std::vector<double> engineRounds, bareRounds;
    for (int round = 0; round < rounds; ++round)
    {
        {
            test::AllocationCounter counter;
            const auto start = threadSeconds();
            for (int i = 0; i < blocks; ++i)
                pair.renderEngine();
            engineRounds.push_back (threadSeconds() - start);
            s.engineAllocations += counter.count();
        }
        test::AllocationCounter counter;
        const auto start = threadSeconds();
        for (int i = 0; i < blocks; ++i)
            pair.renderBare();
        bareRounds.push_back (threadSeconds() - start);
        s.bareAllocations += counter.count();
    }
    const auto sound = (double) blocks * block / rate;
    s.engine = *std::min_element (engineRounds.begin(), engineRounds.end()) / sound;
    s.bare = *std::min_element (bareRounds.begin(), bareRounds.end()) / sound;
    s.blocks = blocks * rounds;
    return s;
}

// Paced in real time: each block starts on its own tick of the clock, as a device would call
// it, and counts as late when its work takes longer than the block lasts.
struct Paced
{
    int blocks = 0, engineLate = 0, bareLate = 0;
    double engineMedian = 0.0, bareMedian = 0.0; // ms a block
};

Paced measurePaced (Pair& pair, double seconds)
{
    using clock = std::chrono::steady_clock;
    const auto block = pair.buffer.getNumSamples();
    const auto period = std::chrono::duration<double> (block / rate);
    const auto blocks = (int) (seconds / period.count());

    auto run = [&] (bool engine, int& late, double& medianMs) {
        std::vector<double> times;
        times.reserve ((size_t) blocks);
        const auto step = std::chrono::duration_cast<clock::duration> (period);
        auto slot = clock::now();
        for (int i = 0; i < blocks; ++i)
        {
            std::this_thread::sleep_until (slot);
            const auto start = juce::Time::getHighResolutionTicks();
            if (engine)
                pair.renderEngine();
            else
                pair.renderBare();
            const auto took = secondsSince (start);
            times.push_back (took * 1000.0);
            if (took > period.count())
                ++late;
            slot += step;
            if (clock::now() > slot)
                slot = clock::now(); // a block that ran late pushes the next one back, as a device's would
        }
        medianMs = median (times);
    };

    Paced p;
    p.blocks = blocks;
    run (true, p.engineLate, p.engineMedian);
    run (false, p.bareLate, p.bareMedian);
    return p;
}

struct Totals
{
    double engine = 0.0, bare = 0.0;
};

void printSteady (const Pair& pair, int block, double lookahead, const Steady& s)
{
    std::printf ("%-34s block %3d, lookahead %2.0f ms: engine %7.2f ms/s, bare graph %7.2f ms/s, ratio %.3f, "
                 "own cost %5.2f %% of a core, heap allocations in %d steady blocks: engine %ld, bare graph %ld\n",
                 describe (pair.shape).toRawUTF8(), block, lookahead, s.engine * 1000.0, s.bare * 1000.0, s.ratio(),
                 s.ownCost() * 100.0, s.blocks, s.engineAllocations, s.bareAllocations);
    std::fflush (stdout);
}

void printPaced (const Pair& pair, int block, double lookahead, const Paced& p)
{
    std::printf ("%-34s block %3d, lookahead %2.0f ms, paced: past the %.2f ms deadline: engine %d, bare graph %d "
                 "of %d blocks; median block engine %.3f ms, bare graph %.3f ms\n",
                 describe (pair.shape).toRawUTF8(), block, lookahead, block / rate * 1000.0, p.engineLate, p.bareLate,
                 p.blocks, p.engineMedian, p.bareMedian);
    std::fflush (stdout);
}

// The rebuild that an edit touching nothing of the sound's structure starts.
void measureUnrelatedRebuild (Pair& pair)
{
    const auto makes = pair.maker.makeCount;
    const auto connections = pair.engine.graph.getConnections();
    pair.engine.rig.setProperty (keys::name, "RENAMED", nullptr);
    const auto start = juce::Time::getHighResolutionTicks();
    pair.engine.handleUpdateNowIfNeeded();
    const auto ms = secondsSince (start) * 1000.0;
    std::printf ("rebuild after an unrelated edit (%d fields): %.3f ms, products made again: %d, "
                 "connections touched: %s\n",
                 pair.shape.products.size(), ms, pair.maker.makeCount - makes,
                 pair.engine.graph.getConnections() == connections ? "none" : "some");
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
#ifdef BRENOLA_PRODUCTS_DIR
    test::BundleMaker maker (juce::File (BRENOLA_PRODUCTS_DIR));
#else
    test::BundleMaker maker (juce::File::getCurrentWorkingDirectory());
#endif
    if (maker.products().size() < 8)
    {
        std::printf ("the stand-in products were not found\n");
        return 1;
    }

    // Parts by name; numbers choose field counts, "chains" or "parallel" one kind of rig.
    juce::StringArray parts, sizes, kinds;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        (arg.containsOnly ("0123456789") ? sizes : arg == "chains" || arg == "parallel" ? kinds : parts).add (arg);
    }
    auto wanted = [&parts] (const char* part) { return parts.isEmpty() || parts.contains (part); };

    Totals totals;
    auto steadyRun = [&totals] (Pair& pair, int block, double lookahead) {
        const auto s = measureSteady (pair, 0.25, 15);
        totals.engine += s.engine;
        totals.bare += s.bare;
        printSteady (pair, block, lookahead, s);
    };

    if (wanted ("stage"))
    {
        Pair pair (stageRig(), maker);
        for (const int block : { 64, 512 })
        {
            pair.prepare (block);
            steadyRun (pair, block, 0.0);
        }
    }

    std::vector<Shape> shapes;
    for (const int fields : { 8, 32, 128 })
    {
        if (! sizes.isEmpty() && ! sizes.contains (juce::String (fields)))
            continue;
        if (kinds.isEmpty() || kinds.contains ("chains"))
            shapes.push_back (chains (fields));
        if (kinds.isEmpty() || kinds.contains ("parallel"))
            shapes.push_back (parallel (fields));
    }

    if (wanted ("steady") || wanted ("paced"))
        for (const auto& shape : shapes)
        {
            Pair pair (shape, maker);
            for (const int block : { 64, 512 })
            {
                pair.prepare (block);
                for (const double lookahead : { 0.0, 20.0 })
                {
                    pair.setLookahead (lookahead);
                    if (wanted ("steady"))
                        steadyRun (pair, block, lookahead);
                    if (wanted ("paced") && block == 64)
                        printPaced (pair, block, lookahead, measurePaced (pair, 4.0));
                }
                if (block == 512 && shape.products.size() == 32 && shape.name.startsWith ("chains"))
                    measureUnrelatedRebuild (pair);
            }
        }

    std::printf ("(the graph's own first block after each new render sequence allocates; it is left out above)\n");
    if (totals.bare > 0.0)
        std::printf ("engine/bare-graph ratio %.3f\n", totals.engine / totals.bare);
    return 0;
}

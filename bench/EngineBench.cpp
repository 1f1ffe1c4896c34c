// What the rig engine costs over the products it runs: the same products rendered through the
// engine and wired directly in a bare graph, at 48 kHz with 64- and 512-sample blocks. Also
// counts heap allocations on the audio thread in steady state and times a rebuild after an
// unrelated edit. Prints ratios; the last line is "engine/bare-graph ratio R".
#include "support/BundleMaker.h"

#include "engine/Engine.h"
#include "fakes/FakePortHub.h"
#include "model/FactoryRigs.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <cstdio>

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

Shape bigRig()
{
    // 32 fields and 64 gates: eight chains of an instrument and three effects.
    Shape s;
    s.name = "32 fields / 64 gates";
    const char* instruments[] = { "ZUNO VELDAN", "ZUNO RUMA", "ZUNO TOMRIX", "ZUNO RUMA" };
    const char* effects[] = { "ZUNO KOLMER", "ZUNO QUINTARO", "ZUNO SIVO", "ZUNO SOLVIN" };
    for (int c = 0; c < 8; ++c)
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
        graph.prepareToPlay (rate, block);
        clock.setSampleRate (rate);
        clock.togglePlay();
    }

    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        clock.beginBlock (buffer.getNumSamples());
        graph.processBlock (buffer, midi);
        clock.endBlock();
    }
};

double secondsSince (juce::int64 start)
{
    return (double) (juce::Time::getHighResolutionTicks() - start)
           / (double) juce::Time::getHighResolutionTicksPerSecond();
}
} // namespace

int main()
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

    double engineTotal = 0.0, bareTotal = 0.0;
    for (const auto& shape : { stageRig(), bigRig() })
        for (const int block : { 64, 512 })
        {
            test::FakePortHub hub;
            hub.inputList = { "Keys" };
            Engine engine (maker, hub);
            juce::StringArray uids;
            engine.loadRig (rigFor (shape, maker, uids), "BENCH");
            engine.setPlayConfigDetails (2, 2, rate, block);
            engine.prepareToPlay (rate, block);
            engine.clock.togglePlay();
            BareRig bare (shape, maker, block);

            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi, notes;
            for (int note : { 48, 55, 60, 64 })
            {
                hub.deliver ("Keys", juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
                notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            }

            // Warm both up past their first blocks.
            for (int i = 0; i < 50; ++i)
            {
                buffer.clear();
                engine.processBlock (buffer, midi);
                buffer.clear();
                bare.render (buffer, i == 0 ? notes : midi);
                midi.clear();
            }

            const int blocks = (int) (rate * 2.0 / block); // two seconds of sound per round
            std::vector<double> engineRounds, bareRounds;
            long allocations = 0, bareAllocations = 0;
            for (int round = 0; round < 7; ++round)
            {
                {
                    test::AllocationCounter counter;
                    const auto start = juce::Time::getHighResolutionTicks();
                    for (int i = 0; i < blocks; ++i)
                    {
                        buffer.clear();
                        engine.processBlock (buffer, midi);
                    }
                    engineRounds.push_back (secondsSince (start));
                    allocations += counter.count();
                }
                test::AllocationCounter counter;
                const auto start = juce::Time::getHighResolutionTicks();
                for (int i = 0; i < blocks; ++i)
                {
                    buffer.clear();
                    midi.clear();
                    bare.render (buffer, midi);
                }
                bareRounds.push_back (secondsSince (start));
                bareAllocations += counter.count();
            }
            std::sort (engineRounds.begin(), engineRounds.end());
            std::sort (bareRounds.begin(), bareRounds.end());
            const auto e = engineRounds[engineRounds.size() / 2];
            const auto b = bareRounds[bareRounds.size() / 2];
            engineTotal += e;
            bareTotal += b;
            std::printf ("%-22s block %3d: engine %.3f ms/s, bare graph %.3f ms/s, ratio %.3f, "
                         "heap allocations in %d steady blocks: engine %ld, bare graph %ld\n",
                         shape.name.toRawUTF8(), block, e * 500.0, b * 500.0, e / b, blocks * 7, allocations,
                         bareAllocations);

            if (shape.products.size() == 32 && block == 512)
            {
                const auto makes = maker.makeCount;
                const auto connections = engine.graph.getConnections();
                engine.rig.setProperty (keys::name, "RENAMED", nullptr);
                const auto start = juce::Time::getHighResolutionTicks();
                engine.handleUpdateNowIfNeeded();
                const auto ms = secondsSince (start) * 1000.0;
                std::printf ("rebuild after an unrelated edit (32 fields): %.3f ms, products made again: %d, "
                             "connections touched: %s\n",
                             ms, maker.makeCount - makes,
                             engine.graph.getConnections() == connections ? "none" : "some");
            }
        }

    std::printf ("(the graph's own first block after each new render sequence allocates; it is left out above)\n");
    std::printf ("engine/bare-graph ratio %.3f\n", engineTotal / bareTotal);
    return 0;
}

// What a structural edit costs the message thread, against one connection added to a bare graph
// of the same products: a gate dug (and taken back), a field removed (and brought back), a field
// added (and taken back), each counted from the edit to the end of everything the message loop
// does for it, at 8, 32 and 124 fields in chains and in parallel, two gates a field. And what
// opening a rig costs an engine that plays, at 8, 32, 64 and 128 fields. The products' own
// making is timed apart and left out of every figure. Prints milliseconds (medians) and ratios.
//
//   brenola_rebuild_bench [--rounds N] [--edits-only | --opens-only] [fields ...]
#include "support/BundleMaker.h"

#include "engine/Engine.h"
#include "fakes/FakePortHub.h"
#include "model/FactoryRigs.h"
#include "support/MessagePump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace zuno::brenola;
using Graph = juce::AudioProcessorGraph;
using IO = Graph::AudioGraphIOProcessor;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;
constexpr int fadeBlocks = 60; // 80 ms: longer than any fade out and the delay it empties

juce::int64 now() { return juce::Time::getHighResolutionTicks(); }

double msSince (juce::int64 start)
{
    return (double) (now() - start) * 1000.0 / (double) juce::Time::getHighResolutionTicksPerSecond();
}

double median (std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

// The stand-in products, with the time spent making them.
class TimedMaker : public Maker
{
public:
    explicit TimedMaker (test::BundleMaker& m) : inner (m) {}
    juce::Array<Entry> products() const override { return inner.products(); }
    bool find (const juce::String& name, const juce::String& format, Entry& entry) const override
    {
        return inner.find (name, format, entry);
    }
    std::unique_ptr<juce::AudioPluginInstance> make (const Entry& entry, double sampleRate, int blockSize,
                                                     juce::String& error) override
    {
        const auto start = now();
        auto made = inner.make (entry, sampleRate, blockSize, error);
        making += msSince (start);
        return made;
    }
    void end (std::unique_ptr<juce::AudioProcessor> product) override
    {
        const auto start = now();
        inner.end (std::move (product));
        making += msSince (start);
    }

    test::BundleMaker& inner;
    double making = 0.0; // ms
};

// A rig as products and gates between them, two gates a field; -1 is the main out, -2 every MIDI
// input. Groups of four: an instrument and three effects, in a chain or side by side.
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
};

Shape shapeOf (bool chains, int fields)
{
    const char* instruments[] = { "ZUNO VELDAN", "ZUNO RUMA", "ZUNO TOMRIX", "ZUNO RUMA" };
    const char* effects[] = { "ZUNO KOLMER", "ZUNO QUINTARO", "ZUNO SIVO", "ZUNO SOLVIN" };
    Shape s;
    s.name = juce::String (chains ? "chains" : "parallel");
    for (int c = 0; c < fields / 4; ++c)
    {
        const auto b = s.products.size();
        s.products.add (instruments[c % 4]);
        for (int e = 0; e < 3; ++e)
            s.products.add (effects[(c + e) % 4]);
        s.gates.push_back ({ true, -2, b, 1 });
        if (chains)
            s.gates.insert (s.gates.end(), { { false, b, b + 1, 1 },
                                             { false, b + 1, b + 2, 1 },
                                             { false, b + 2, b + 3, 1 },
                                             { false, b + 3, -1, 0.5f },
                                             { false, b, b + 2, 0.5f },
                                             { false, b + 1, -1, 0.5f },
                                             { false, b + 2, -1, 0.5f } });
        else
            s.gates.insert (s.gates.end(), { { false, b, b + 1, 1 },
                                             { false, b, b + 2, 1 },
                                             { false, b, b + 3, 1 },
                                             { false, b + 1, -1, 0.5f },
                                             { false, b + 2, -1, 0.5f },
                                             { false, b + 3, -1, 0.5f },
                                             { false, b, -1, 0.5f } });
    }
    return s;
}

juce::ValueTree rigFor (const Shape& shape, Maker& maker, juce::StringArray& uids)
{
    auto rig = makeRig ("BENCH");
    uids.clear();
    for (const auto& product : shape.products)
    {
        juce::String uid;
        factory::addField (maker, rig, uid, product, effectKind, 1.0f);
        uids.add (uid);
    }
    auto end = [&] (int i) { return i == -1 ? mainOut : i == -2 ? everyMidiIn : "field:" + uids[i]; };
    for (const auto& g : shape.gates)
        factory::addGate (rig, g.midi ? midiKind : audioKind, end (g.from), end (g.to), g.amount);
    return rig;
}

// The same products wired straight into a bare graph: no field nodes, no gates. Every node and
// connection goes in without a render sequence of its own; preparing the graph builds one.
constexpr auto later = Graph::UpdateKind::async;

struct BareRig
{
    Graph graph;
    std::vector<Graph::NodeID> ids;
    double building = 0.0; // ms, less the products' making

    BareRig (const Shape& shape, test::BundleMaker& maker)
    {
        const auto start = now();
        double making = 0.0;
        graph.setPlayConfigDetails (2, 2, rate, block);
        graph.addNode (std::make_unique<IO> (IO::audioInputNode), {}, later);
        const auto out = graph.addNode (std::make_unique<IO> (IO::audioOutputNode), {}, later)->nodeID;
        const auto midiIn = graph.addNode (std::make_unique<IO> (IO::midiInputNode), {}, later)->nodeID;
        for (const auto& name : shape.products)
        {
            Maker::Entry e;
            juce::String error;
            maker.find (name, "VST3", e);
            const auto makeStart = now();
            auto product = maker.make (e, rate, block, error);
            making += msSince (makeStart);
            ids.push_back (graph.addNode (std::move (product), {}, later)->nodeID);
        }
        for (const auto& g : shape.gates)
        {
            const auto from = g.from == -2 ? midiIn : ids[(size_t) g.from];
            const auto to = g.to == -1 ? out : ids[(size_t) g.to];
            if (g.midi)
                graph.addConnection ({ { from, Graph::midiChannelIndex }, { to, Graph::midiChannelIndex } }, later);
            else
                for (int ch = 0; ch < 2; ++ch)
                    graph.addConnection ({ { from, ch }, { to, ch } }, later);
        }
        graph.prepareToPlay (rate, block);
        building = msSince (start) - making;
    }
};

struct Running
{
    test::FakePortHub hub;
    TimedMaker maker;
    Engine engine;
    juce::AudioBuffer<float> buffer { 2, block };
    juce::MidiBuffer midi;

    explicit Running (test::BundleMaker& m) : maker (m), engine (maker, hub)
    {
        hub.inputList = { "Keys" };
        engine.setPlayConfigDetails (2, 2, rate, block);
        engine.prepareToPlay (rate, block);
        engine.clock.togglePlay();
        play (8);
    }

    void play (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            buffer.clear();
            engine.processBlock (buffer, midi);
        }
    }

    // The message thread's time for a change of the rig: the change, the rebuild it asks for and
    // whatever the message loop then runs for it, less the products' making.
    template <typename Change> double timed (Change&& change, double* made = nullptr)
    {
        const auto making = maker.making;
        const auto start = now();
        change();
        engine.handleUpdateNowIfNeeded();
        test::pumpMessages();
        auto ms = msSince (start) - (maker.making - making);
        if (made != nullptr)
            *made += maker.making - making;
        // What the edit took away fades out while the rig plays and leaves the graph at the
        // engine's next timer tick once it has gone: that removal is part of the edit's cost.
        play (fadeBlocks);
        const auto removal = now();
        engine.timerCallback();
        test::pumpMessages();
        ms += msSince (removal);
        play (4); // the audio takes the new render sequence (and lets go of what went)
        test::pumpMessages();
        return ms;
    }
};

struct EditFigures
{
    double dig = 0, undig = 0, remove = 0, unremove = 0, add = 0, unadd = 0, bare = 0, made = 0;
};

EditFigures measureEdits (test::BundleMaker& bundles, bool chains, int fields, int rounds)
{
    const auto shape = shapeOf (chains, fields);
    Running run (bundles);
    juce::StringArray uids;
    run.engine.loadRig (rigFor (shape, run.maker, uids), "BENCH");
    run.play (8);
    test::pumpMessages();

    Maker::Entry effect;
    bundles.find ("ZUNO KOLMER", "VST3", effect);
    const auto last = fields - 4; // the last group
    const auto from = endpoints::field (uids[last + 1]);
    const auto to = endpoints::field (uids[last + 3]);

    std::vector<double> dig, undig, remove, unremove, add, unadd;
    double made = 0.0;
    for (int r = 0; r < rounds; ++r)
    {
        dig.push_back (run.timed ([&] { run.engine.digGate (GateKind::audio, from, to); }));
        undig.push_back (run.timed ([&] { run.engine.undo.undo(); }));
        remove.push_back (run.timed ([&] { run.engine.removeField (uids[last + 2]); }));
        unremove.push_back (run.timed ([&] { run.engine.undo.undo(); }, &made));
        add.push_back (run.timed ([&] { run.engine.addProduct (effect); }, &made));
        unadd.push_back (run.timed ([&] { run.engine.undo.undo(); }));
    }

    BareRig bare (shape, bundles);
    std::vector<double> bareAdds;
    const Graph::Connection extra { { bare.ids[(size_t) last + 1], 0 }, { bare.ids[(size_t) last + 3], 0 } };
    for (int r = 0; r < rounds * 2; ++r)
    {
        auto start = now();
        bare.graph.addConnection (extra);
        bareAdds.push_back (msSince (start));
        bare.graph.removeConnection (extra);
    }

    EditFigures f;
    f.dig = median (dig);
    f.undig = median (undig);
    f.remove = median (remove);
    f.unremove = median (unremove);
    f.add = median (add);
    f.unadd = median (unadd);
    f.bare = median (bareAdds);
    f.made = made / (2.0 * rounds);
    return f;
}

struct OpenFigures
{
    double open = 0, made = 0, bare = 0;
};

OpenFigures measureOpens (test::BundleMaker& bundles, bool chains, int fields, int rounds)
{
    const auto shape = shapeOf (chains, fields);
    Running run (bundles);
    juce::StringArray uids;
    const auto rig = rigFor (shape, run.maker, uids);
    run.engine.loadRig (rig, "BENCH"); // the rig that plays when the next one opens
    run.play (8);
    test::pumpMessages();

    std::vector<double> opens, bares;
    double made = 0.0;
    for (int r = 0; r < rounds; ++r)
        opens.push_back (run.timed ([&] { run.engine.loadRig (rig, "OPEN"); }, &made));

    // The bare graph: every product's node and every connection added, then one render sequence.
    for (int r = 0; r < juce::jmin (rounds, 3); ++r)
        bares.push_back (BareRig (shape, bundles).building);

    return { median (opens), made / rounds, median (bares) };
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
#ifdef BRENOLA_PRODUCTS_DIR
    test::BundleMaker bundles (juce::File (BRENOLA_PRODUCTS_DIR));
#else
    test::BundleMaker bundles (juce::File::getCurrentWorkingDirectory());
#endif
    if (bundles.products().size() < 8)
    {
        std::printf ("the stand-in products were not found\n");
        return 1;
    }

    int rounds = 5;
    bool edits = true, opens = true;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = juce::jmax (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--edits-only") == 0)
            opens = false;
        else if (std::strcmp (argv[i], "--opens-only") == 0)
            edits = false;
        else if (std::atoi (argv[i]) >= 4)
            sizes.push_back (std::atoi (argv[i]) / 4 * 4);
    }
    auto wanted = [&] (int fields) { return sizes.empty() || std::count (sizes.begin(), sizes.end(), fields) > 0; };

    if (edits)
    {
        double worstAt8 = 0.0, worstRatioAt124 = 0.0;
        std::printf ("A structural edit, in ms of the message thread (medians of %d; products' making left out), "
                     "against one connection added to the bare graph:\n",
                     rounds);
        for (const auto chains : { true, false })
            for (const int fields : { 8, 32, 124 })
            {
                if (! wanted (fields))
                    continue;
                const auto f = measureEdits (bundles, chains, fields, rounds);
                const auto worst = std::max ({ f.dig, f.undig, f.remove, f.unremove, f.add, f.unadd });
                std::printf ("%-8s %3d fields: dig %.2f, undo %.2f | remove %.2f, undo %.2f | add %.2f, undo %.2f | "
                             "bare %.3f | worst/bare %.1f  (making %.1f ms a product)\n",
                             chains ? "chains" : "parallel", fields, f.dig, f.undig, f.remove, f.unremove, f.add,
                             f.unadd, f.bare, worst / f.bare, f.made);
                std::fflush (stdout);
                if (fields == 8)
                    worstAt8 = std::max (worstAt8, worst);
                if (fields == 124)
                    worstRatioAt124 = std::max (worstRatioAt124, worst / f.bare);
            }
        if (worstAt8 > 0.0)
            std::printf ("goal: under 2 ms at 8 fields: %s (worst %.2f ms)\n", worstAt8 < 2.0 ? "met" : "missed",
                         worstAt8);
        if (worstRatioAt124 > 0.0)
            std::printf ("goal: within 3 times the bare graph's at 124 fields: %s (worst %.1f times)\n",
                         worstRatioAt124 <= 3.0 ? "met" : "missed", worstRatioAt124);
    }

    if (opens)
    {
        std::printf ("Opening a rig into an engine that plays, in ms (medians; products' making left out), "
                     "against building the bare graph:\n");
        for (const auto chains : { true, false })
            for (const int fields : { 8, 32, 64, 128 })
            {
                if (! wanted (fields))
                    continue;
                const auto f = measureOpens (bundles, chains, fields, juce::jmax (1, rounds / 2));
                std::printf ("%-8s %3d fields: open %.1f ms (making the products %.1f ms more), bare graph %.1f ms\n",
                             chains ? "chains" : "parallel", fields, f.open, f.made, f.bare);
                std::fflush (stdout);
            }
    }
    return 0;
}

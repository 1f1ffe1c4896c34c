#include "engine/Engine.h"

#include "model/ControlTarget.h"
#include "model/StateText.h"
#include "nodes/Compuerta.h"
#include "nodes/FieldNode.h"
#include "nodes/LoopOut.h"
#include "nodes/Master.h"
#include "nodes/MidiGate.h"
#include "nodes/RiverIn.h"

namespace zuno::brenola
{
using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;

namespace
{
    // The graph's pending update. Every change made with UpdateKind::async asks the graph's inside
    // (an AsyncUpdater, its one base) for a render sequence on the next turn of the message loop;
    // a synchronous build does not take that back, so the same sequence would be built twice. The
    // framework gives no way to reach it, so it is reached through its private pointer: an explicit
    // instantiation may name a private member.
    juce::AsyncUpdater& pendingUpdate (juce::AudioProcessorGraph& graph);

    template <auto inside> struct GraphInside
    {
        friend juce::AsyncUpdater& pendingUpdate (juce::AudioProcessorGraph& graph)
        {
            return *reinterpret_cast<juce::AsyncUpdater*> ((graph.*inside).get());
        }
    };
    template struct GraphInside<&juce::AudioProcessorGraph::pimpl>;
} // namespace

juce::AsyncUpdater& Engine::graphUpdate() { return pendingUpdate (graph); }

Engine::Engine (Maker& m, PortHub& p)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("In", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
      maker (m), ports (p), rig (makeRig ("NEW RIG"))
{
    graph.setPlayHead (&clock);
    makeIoNodes();
    graph.addNode (std::make_unique<Master>(), masterNode);
    rig.addListener (this);
    ports.onMidi = [this] (const juce::String& port, const juce::MidiMessage& message) { handleMidi (port, message); };
    portLists.read();
    portListsChanged = portLists.changes.listen ([this] { refreshFollow(); });
    startTimer (33);
}

Engine::~Engine()
{
    stopTimer();
    macros.stopMapping();
    takes.end();

    ports.listen ({});
    {
        const juce::ScopedLock sl (lock);
        alive = false;
        ports.onMidi = nullptr;
        routes.clear();
    }
    rig.removeListener (this);
    cancelPendingUpdate();
    graph.clear();
}

//==================================================================================================
void Engine::makeIoNodes()
{
    if (inNode.uid != 0)
        edit().removeNode (inNode, juce::AudioProcessorGraph::UpdateKind::async);
    if (outNode.uid != 0)
        edit().removeNode (outNode, juce::AudioProcessorGraph::UpdateKind::async);
    inNode = outNode = {};

    if (auto n = edit().addNode (std::make_unique<IOProcessor> (IOProcessor::audioInputNode), NodeID { 1 },
                                 juce::AudioProcessorGraph::UpdateKind::async))
        inNode = n->nodeID;
    if (auto n = edit().addNode (std::make_unique<IOProcessor> (IOProcessor::audioOutputNode), NodeID { 2 },
                                 juce::AudioProcessorGraph::UpdateKind::async))
        outNode = n->nodeID;
}

FieldNode* Engine::fieldNode (const juce::String& uid) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto it = fieldNodes.find (uid);
    if (it == fieldNodes.end())
        return nullptr;
    if (auto* node = graph.getNodeForId (it->second.node))
        return dynamic_cast<FieldNode*> (node->getProcessor());
    return nullptr;
}

juce::String Engine::endpointLabel (const juce::String& id) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return brenola::endpointLabel (rig, id);
}

void Engine::prepareForRender()
{
    JUCE_ASSERT_MESSAGE_THREAD
    BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::discreteChannels (2));
    layout.outputBuses.add (juce::AudioChannelSet::discreteChannels (2));
    setBusesLayout (layout);
    setRateAndBufferSizeDetails (48000.0, 512);
    prepareToPlay (48000.0, 512);
}

bool Engine::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (! layout.inputBuses.isEmpty() && layout.getMainInputChannels() > maxChannels)
        return false;
    if (layout.outputBuses.isEmpty())
        return false;
    const auto outs = layout.getMainOutputChannels();
    return outs >= 1 && outs <= maxChannels;
}

//==================================================================================================
void Engine::prepareToPlay (double rate, int block)
{
    sampleRate = rate;
    blockSize = block;
    clock.setSampleRate (rate);

    graph.setPlayConfigDetails (getTotalNumInputChannels(), getTotalNumOutputChannels(), rate, block);
    makeIoNodes();
    chunkBuffer.setSize (maxChannels, juce::jmax (1, block)); // room for a chunk of any layout taken

    // A product prepared again may forget what it was playing without ending it: each MIDI gate
    // out of a field lets go of what it carried, at the start of the first block.
    for (const auto& kept : gateNodes)
        if (parseEndpoint (kept.second.src).kind == Endpoint::Kind::field)
            if (auto* node = graph.getNodeForId (kept.second.node))
                if (auto* gate = dynamic_cast<MidiGate*> (node->getProcessor()))
                    gate->letGo();
    running = true;
    clock.audio = true;

    // The rebuild's one render sequence is built as the graph is prepared for the new settings;
    // every node takes its delay afresh from the plan the rebuild hands over.
    cancelPendingUpdate();
    preparingGraph = true;
    lineUpAfresh = true;
    lineUpBoard.restart();
    rebuild();
    takes.followRate();
}

void Engine::releaseResources()
{
    graph.releaseResources();
    running = false;
    clock.audio = false;
}

void Engine::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    takes.beginPass(); // a take writer seen in this block stays alive until it ends
    midi.clear();

    // A block no longer than the graph was prepared for is rendered where it lies. Longer ones
    // run in prepared-size chunks, each with its own transport, take and graph step, so no
    // play-head span is rendered twice. Each chunk goes through `chunkBuffer`, made ready in
    // prepareToPlay: a buffer referring to a part of the block would allocate its list of
    // channels from 32 channels on.
    const auto total = buffer.getNumSamples();
    const auto chunkSize = juce::jmax (1, blockSize);
    if (total <= chunkSize)
        renderChunk (buffer);
    else
        for (int start = 0; start < total; start += chunkSize)
        {
            const auto n = juce::jmin (chunkSize, total - start);
            const auto channels = juce::jmin (buffer.getNumChannels(), maxChannels);
            chunkBuffer.setSize (channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                chunkBuffer.copyFrom (ch, 0, buffer, ch, start, n);
            renderChunk (chunkBuffer);
            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom (ch, start, chunkBuffer, ch, 0, n);
            for (int ch = channels; ch < buffer.getNumChannels(); ++ch)
                buffer.clear (ch, start, n);
        }

    midi.clear();
    takes.endPass();
}

void Engine::renderChunk (juce::AudioBuffer<float>& chunk)
{
    const auto n = chunk.getNumSamples();
    lineUpBoard.beginBlock (n);
    clock.beginBlock (n);

    takes.step();

    noMidi.clear();
    graph.processBlock (chunk, noMidi);

    clock.endBlock();

    // Output safety: nothing that is not a finite number, nothing beyond +-2. It comes before
    // the take, so a take holds exactly what was heard.
    for (int ch = 0; ch < chunk.getNumChannels(); ++ch)
    {
        auto* d = chunk.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            d[i] = std::isfinite (d[i]) ? juce::jlimit (-2.0f, 2.0f, d[i]) : 0.0f;
    }

    takes.writeMain (chunk);

    ++blockCount;
    noMidi.clear();
}

//==================================================================================================
namespace
{
    // The rig's file in a load's step: each of perform and undo hands over the file it keeps for
    // the one the engine has, so undo and redo bring back the file of the rig they bring back,
    // also when the rig was saved under another name in between.
    class RigFileSwap : public juce::UndoableAction
    {
    public:
        RigFileSwap (juce::File& held, const juce::File& other) : file (held), kept (other) {}
        bool perform() override
        {
            std::swap (file, kept);
            return true;
        }
        bool undo() override { return perform(); }
        int getSizeInUnits() override { return (int) sizeof (*this); }

    private:
        juce::File& file;
        juce::File kept;
    };
} // namespace

void Engine::loadRig (const juce::ValueTree& newRig, const juce::String& stepName, const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD
    captureStates();

    auto copy = newRig.createCopy();
    for (const auto& type : { keys::FIELDS, keys::GATES, keys::PORTS, keys::LEARN })
        if (! copy.getChildWithName (type).isValid())
            copy.appendChild (juce::ValueTree (type), nullptr);

    {
        // The rig's own properties go through the step's own moves, as every edit's do.
        UndoSteps::Scope step (steps, stepName);
        for (int i = rig.getNumProperties(); --i >= 0;)
        {
            const auto name = rig.getPropertyName (i);
            if (! copy.hasProperty (name))
                step.remove (rig, name);
        }
        for (int i = 0; i < copy.getNumProperties(); ++i)
        {
            const auto name = copy.getPropertyName (i);
            step.put (rig, name, copy[name]);
        }
        auto* manager = step.manager();
        rig.removeAllChildren (manager);
        for (const auto& child : copy)
            rig.appendChild (child.createCopy(), manager);
        if (file != rigFile)
            manager->perform (new RigFileSwap (rigFile, file));
    }

    // What was open on the rig that went has ended (anotherRigComes); its products go with it.
    for (const auto& [uid, entry] : fieldNodes)
        edit().removeNode (entry.node, juce::AudioProcessorGraph::UpdateKind::async);
    fieldNodes.clear();
    fieldProblems.clear();
    cancelPendingUpdate();
    rebuild();
}

void Engine::captureStates()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedValueSetter<bool> writing (capturing, true);
    for (const auto& [uid, entry] : fieldNodes)
    {
        auto field = findField (rig, uid);
        auto* node = fieldNode (uid);
        if (! field.isValid() || node == nullptr)
            continue;
        juce::MemoryBlock state;
        node->getStateInformation (state);
        field.setProperty (keys::state, StateText::encode (state), nullptr);
        field.setProperty (keys::stateFormat, entry.format, nullptr);
        field.setProperty (keys::format, entry.format, nullptr);
    }
}

//==================================================================================================
void Engine::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& key)
{
    const auto type = node.getType();
    scenes.noteChange (node, key);

    // Map learn notes the first control moved, and the timer maps it: mapping here, inside the
    // edit that moves it, would take that edit into the mapping's step. Undo and redo move
    // nothing of the user's.
    if (macros.mapping() > 0 && ! undo.isPerformingUndoRedo())
    {
        using Control = ControlTarget::Control;
        const auto uid = node[keys::uid].toString();
        if (type == keys::FIELD && (key == keys::level || key == keys::pan))
            macros.noteMoved (ControlTarget::forField (uid, key == keys::level ? Control::level : Control::pan).id());
        else if (type == keys::GATE && key == keys::amount)
            macros.noteMoved (ControlTarget::forGate (uid, Control::amount).id());
        else if (type == keys::RIG && key == keys::masterLevel)
            macros.noteMoved (ControlTarget::forKind (ControlTarget::Kind::master).id());
    }

    if (type == keys::FIELD && (key == keys::pan || key == keys::mute || key == keys::solo || key == keys::ret))
        return applyMix();
    if (type == keys::RIG && key == keys::masterLevel)
        return applyMix();
    if ((type == keys::RIG && key == keys::lookahead) || (type == keys::PORT && key == keys::late)
        || (type == keys::FIELD && key == keys::late))
        return lineUp();

    if (type == keys::FIELD && (key == keys::on || key == keys::level))
    {
        if (auto* f = fieldNode (node[keys::uid].toString()))
        {
            f->switchOn (props::fieldOn.readFlag (node));
            f->level = (float) props::fieldLevel.read (node);
        }
        return;
    }

    if (type == keys::GATE
        && (key == keys::on || key == keys::amount || key == keys::channel || key == keys::transpose
            || key == keys::channelOut || key == keys::lowest || key == keys::highest || key == keys::velLow
            || key == keys::velHigh || key == keys::velFixed || key == keys::octDown || key == keys::octUp))
    {
        const auto it = gateNodes.find (node[keys::uid].toString());
        if (it != gateNodes.end())
            pushGate (node, it->second);
        return;
    }

    if (type == keys::RIG && key == keys::tempo)
    {
        clock.setRigTempo (props::tempo.read (rig));
        return;
    }

    if (type == keys::FIELD && (key == keys::state || key == keys::stateFormat || key == keys::format))
    {
        const auto uid = node[keys::uid].toString();
        if (key == keys::format && fieldProblems.count (uid) > 0)
        {
            // A product that would not load may load in another format: try again.
            fieldProblems.erase (uid);
            triggerAsyncUpdate();
        }
        else if (key == keys::state && ! capturing)
        {
            // The stored sound came back through undo or redo: give it to the product.
            restoreState (uid, node);
        }
        return;
    }

    if (type == keys::LINK)
        return controllers.refresh();
    if (type == keys::MACRO || type == keys::MAP)
        return; // a macro's knob, name and ends are no part of the graph

    if (type == keys::FIELD && (key == keys::product || key == keys::kind))
        fieldProblems.erase (node[keys::uid].toString());

    triggerAsyncUpdate();
}

void Engine::restoreState (const juce::String& uid, const juce::ValueTree& field)
{
    const auto it = fieldNodes.find (uid);
    auto* node = fieldNode (uid);
    if (it == fieldNodes.end() || node == nullptr)
        return;
    if (field[keys::stateFormat].toString() != it->second.format)
        return;
    juce::MemoryBlock state;
    if (StateText::decode (field[keys::state].toString(), state))
        node->setStateInformation (state.getData(), (int) state.getSize());
}

void Engine::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // A whole rig comes in (loaded, or a load undone or redone): a scene call of the rig
    // that was there before must not write into it.
    if (parent == rig && (child.getType() == keys::FIELDS || child.getType() == keys::GATES))
        scenes.drop();
    triggerAsyncUpdate();
}

void Engine::anotherRigComes()
{
    JUCE_ASSERT_MESSAGE_THREAD
    scenes.drop();             // a scene call of the rig that went must not write into this one
    controllers.rigReplaced(); // a MIDI learn and the next key waited for end
    // Map learn ends with the rig it began in, products or none; what the load itself moved is
    // not taken for a control the user moved.
    macros.stopMapping();
    random.forget(); // ORIGINAL and BACK TO RANDOM hold the levels of the rig that went
    steps.cutGestures();
    for (const auto& [uid, entry] : fieldNodes)
        if (onProductGone)
            onProductGone (uid);
    rigCameIn.announce();
}

void Engine::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    // Every rig that comes in takes the place of the FIELDS there: a load, and a load undone or
    // redone, each take one rig's away and bring another's.
    if (parent == rig && child.getType() == keys::FIELDS)
        anotherRigComes();
    else if (parent == rig && child.getType() == keys::GATES)
        scenes.drop();
    else
        controllers.somethingLeft (child);

    if (child.getType() == keys::FIELD)
    {
        const auto uid = child[keys::uid].toString();
        if (auto* node = fieldNode (uid))
        {
            const juce::ScopedValueSetter<bool> writing (capturing, true);
            juce::MemoryBlock state;
            node->getStateInformation (state);
            child.setProperty (keys::state, StateText::encode (state), nullptr);
            child.setProperty (keys::stateFormat, fieldNodes[uid].format, nullptr);
        }
    }
    triggerAsyncUpdate();
}

void Engine::valueTreeRedirected (juce::ValueTree&) { triggerAsyncUpdate(); }
} // namespace zuno::brenola

#include "nodes/FieldNode.h"

#include <cmath>

namespace zuno::brenola
{
namespace
{
    // Only the audio thread writes a meter, so a load and a store are enough.
    void raise (std::atomic<float>& meter, float value)
    {
        if (value > meter.load())
            meter.store (value);
    }

    constexpr float pi = 3.1415927f;
    constexpr float sqrt2 = 1.4142135f;
} // namespace

FieldNode::BusesProperties FieldNode::busesFor (juce::AudioProcessor* product)
{
    jassert (product != nullptr);
    BusesProperties buses;
    if (product == nullptr)
        return buses;

    product->enableAllBuses();
    const auto productIns = product->getTotalNumInputChannels();
    const auto productOuts = product->getTotalNumOutputChannels();
    if (productIns > 0)
        buses = buses.withInput ("In", juce::AudioChannelSet::discreteChannels (productIns), true);
    if (productOuts > 0)
        buses = buses.withOutput ("Out", juce::AudioChannelSet::discreteChannels (productOuts), true);
    return buses;
}

void FieldNode::ProductEnd::operator() (juce::AudioProcessor* product) const
{
    std::unique_ptr<juce::AudioProcessor> owned (product);
    if (ending)
        ending (std::move (owned));
}

FieldNode::FieldNode (std::unique_ptr<juce::AudioProcessor> product, Ending ending)
    : juce::AudioProcessor (busesFor (product.get())), instance (product.release(), ProductEnd { std::move (ending) })
{
    ins = getTotalNumInputChannels();
    outs = getTotalNumOutputChannels();
    givesMidi = instance->producesMidi();
}

FieldNode::~FieldNode() = default;

int FieldNode::mainInputs() const
{
    auto* product = instance.get();
    if (product == nullptr || product->getBusCount (true) == 0)
        return 0;
    auto* bus = product->getBus (true, 0);
    return bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
}

const juce::String FieldNode::getName() const { return instance->getName(); }
void FieldNode::releaseResources()
{
    instance->releaseResources();
    released = true;
}
double FieldNode::getTailLengthSeconds() const { return instance->getTailLengthSeconds(); }
bool FieldNode::acceptsMidi() const { return instance->acceptsMidi(); }
bool FieldNode::producesMidi() const { return instance->producesMidi(); }
bool FieldNode::isMidiEffect() const { return instance->isMidiEffect(); }
void FieldNode::getStateInformation (juce::MemoryBlock& block) { instance->getStateInformation (block); }
void FieldNode::setStateInformation (const void* data, int size) { instance->setStateInformation (data, size); }

void FieldNode::prepareToPlay (double rate, int block)
{
    sampleRate = Ramp::usableRate (rate);
    const auto b = juce::jmax (block, 0);
    instance->setRateAndBufferSizeDetails (sampleRate, b);
    instance->prepareToPlay (sampleRate, b);
    // A product let go of is prepared afresh; one prepared again without that is started
    // afresh if it rested holding what it played.
    if (productRest.exchange (fresh) == stale && ! released)
        instance->reset();
    released = false;

    dry.setSize (juce::jmax (ins, 1), b);
    dry.clear();

    // A field switched off while the audio was away still holds what it was playing: its fade
    // ends in the first block, which lets go of its notes, pedals and bends.
    const auto isOn = on.load();
    const auto letGoFirst = everPrepared && ! resting && ! isOn;
    onRamp.prepare (sampleRate, isOn ? 1.0f : 0.0f);
    if (letGoFirst)
        onRamp.current = onRamp.step;
    levelRamp.prepare (sampleRate, muted.load() ? 0.0f : level.load());
    leftRamp.prepare (sampleRate, 1.0f);
    rightRamp.prepare (sampleRate, 1.0f);
    // A node that comes while the rig plays starts from silence.
    const auto fromSilence = passage.fromSilence.exchange (false) || passage.leaving.load();
    presence.prepare (sampleRate, fromSilence ? 0.0f : 1.0f);
    quietSamples = 0;

    lineUpDelay.prepare (sampleRate, b);
    lineUpPlace.restart();

    resting = ! isOn && ! letGoFirst;
    everPrepared = true;
}

void FieldNode::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto n = buffer.getNumSamples();

    onRamp.target = on.load() ? 1.0f : 0.0f;
    levelRamp.target = level.load();
    presence.target = passage.leaving.load() ? 0.0f : 1.0f;

    // A product that rested stale plays again only once the message thread has started it
    // afresh, as it switches the field on. Switched on before that (as it was coming to rest),
    // it plays on from where it stopped.
    if (resting && onRamp.target > 0.0f)
    {
        auto state = productRest.load();
        if (state == stale && productRest.compare_exchange_strong (state, fresh))
            state = fresh;
        resting = state != fresh;
    }

    if (presence.target == 0.0f && presence.current == 0.0f)
    {
        gonePath (buffer, midi);
    }
    else if (resting)
    {
        restingPath (buffer, midi);
    }
    else
    {
        const auto crossfading =
            onRamp.moving() || onRamp.current < 1.0f || presence.moving() || presence.current < 1.0f;

        if (crossfading && ins > 0)
        {
            if (dry.getNumSamples() < n)
                dry.setSize (ins, n, false, false, true);
            for (int c = 0; c < ins; ++c)
                dry.copyFrom (c, 0, buffer, c, 0, n);
        }

        for (const auto m : midi)
            intoProduct.follow (m.data, m.numBytes);

        // The fade ends in this block: at its last sample every channel gets an all-notes-off,
        // and every note the product was given and not let go of gets its own note-off (a hosted
        // product may never hear a controller it has not mapped), a pedal left down goes up and
        // a bend left away comes back.
        const auto last = juce::jmax (n - 1, 0);
        if (onRamp.target == 0.0f && onRamp.current - (float) n * onRamp.step <= 0.0f)
        {
            for (int ch = 0; ch < 16; ++ch)
            {
                const juce::uint8 allNotesOff[] { (juce::uint8) (0xB0 + ch), 123, 0 };
                midi.addEvent (allNotesOff, 3, last);
            }
            intoProduct.addNoteOffs (midi, last);
            intoProduct = {};
        }

        instance->setPlayHead (getPlayHead());
        const auto started = ticks();
        instance->processBlock (buffer, midi);
        const auto elapsed = (double) (ticks() - started) / (double) juce::Time::getHighResolutionTicksPerSecond();
        const auto load = elapsed / juce::jmax ((double) n / sampleRate, 1e-6);
        cpu.store ((float) (load * 0.1 + (double) cpu.load() * 0.9));

        if (givesMidi)
            for (const auto m : midi)
                fromProduct.follow (m.data, m.numBytes);

        if (crossfading)
        {
            crossfade (buffer, n);
            if (onRamp.current == 0.0f)
            {
                resting = true;
                productRest = stale;
            }
            // A product that is off gives nothing more downstream. A MIDI product's last block
            // goes on, its answer to the note-offs and all-notes-off included, and whatever it
            // still leaves sounding is ended behind it: nothing it started is left hanging while
            // it rests.
            if (onRamp.target == 0.0f && onRamp.current == 0.0f)
            {
                if (givesMidi)
                {
                    fromProduct.addNoteOffs (midi, last);
                    fromProduct = {};
                }
                else
                {
                    midi.clear();
                }
            }
        }
    }

    if (outs >= 2)
    {
        const auto p = juce::jlimit (-1.0f, 1.0f, pan.load());
        if (p != panned)
        {
            const auto angle = (p + 1.0f) * pi / 4.0f;
            panned = p;
            panLeft = std::cos (angle) * sqrt2;
            panRight = std::sin (angle) * sqrt2;
        }
        leftRamp.target = panLeft;
        rightRamp.target = panRight;
    }
    else
    {
        leftRamp.target = rightRamp.target = 1.0f;
    }
    if (muted.load())
        levelRamp.target = 0.0f;

    const auto loudest = applyGains (buffer, n);
    raise (ditchPeak, loudest);
    raise (mixerPeak, loudest);
    delay (buffer, n);
    writeStem (buffer, n);
}

void FieldNode::crossfade (juce::AudioBuffer<float>& buffer, int n)
{
    const auto channels = juce::jmin (outs, buffer.getNumChannels());
    auto* const* out = buffer.getArrayOfWritePointers();
    const auto* const* in = dry.getArrayOfReadPointers();
    for (int i = 0; i < n; ++i)
    {
        const auto g = onRamp.advance();
        const auto p = presence.advance();
        for (int c = 0; c < channels; ++c)
        {
            const auto dryValue = c < ins ? in[c][i] : 0.0f;
            out[c][i] = (out[c][i] * g + dryValue * (1.0f - g)) * p;
        }
    }
}

void FieldNode::restingPath (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midi.clear();
    const auto keep = ins > 0 ? juce::jmin (ins, outs) : 0;
    for (int c = keep; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, buffer.getNumSamples());

    // What passes through a field that rests comes and goes with the node too.
    if (presence.moving() || presence.current < 1.0f)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto p = presence.advance();
            for (int c = 0; c < keep; ++c)
                buffer.getWritePointer (c)[i] *= p;
        }
}

void FieldNode::gonePath (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // It left: its product is called no more, and once its delay has let out the last of what
    // it gave (and a delay that moves has crossed over), it has gone.
    midi.clear();
    buffer.clear();
    quietSamples += buffer.getNumSamples();
    const auto crossing = (int) std::ceil (sampleRate * 0.02);
    if (quietSamples >= juce::jmax (lateSamples.load(), lineUpDelay.longest(), 0) + buffer.getNumSamples() + crossing)
        passage.gone = true;
}

void FieldNode::switchOn (bool shouldBeOn)
{
    // While it rests stale the audio thread does not call it: it can be started afresh here.
    // Its resources let go of, it is started afresh by its next prepare instead.
    auto state = (int) stale;
    if (shouldBeOn && ! released && productRest.compare_exchange_strong (state, freshening))
    {
        instance->reset();
        productRest = fresh;
    }
    on = shouldBeOn;
}

float FieldNode::applyGains (juce::AudioBuffer<float>& buffer, int n)
{
    const auto channels = juce::jmin (outs, buffer.getNumChannels());
    float blockPeak = 0.0f;

    // Sample by sample only while a ramp moves; the rest of the block takes settled gains whole.
    int i = 0;
    if (levelRamp.moving() || leftRamp.moving() || rightRamp.moving())
    {
        auto* const* out = buffer.getArrayOfWritePointers();
        for (; i < n && (levelRamp.moving() || leftRamp.moving() || rightRamp.moving()); ++i)
        {
            const auto lv = levelRamp.advance();
            const auto l = leftRamp.advance();
            const auto r = rightRamp.advance();
            for (int c = 0; c < channels; ++c)
            {
                out[c][i] *= c == 0 ? lv * l : (c == 1 ? lv * r : lv);
                blockPeak = juce::jmax (blockPeak, std::abs (out[c][i]));
            }
        }
    }
    if (i == n || buffer.hasBeenCleared())
        return blockPeak;

    // At the full level and the centre (within a hair of it) no sample changes.
    const auto lv = levelRamp.current;
    const auto unchanged =
        lv == 1.0f && std::abs (leftRamp.current - 1.0f) <= 1e-6f && std::abs (rightRamp.current - 1.0f) <= 1e-6f;
    for (int c = 0; c < channels; ++c)
    {
        if (! unchanged)
            juce::FloatVectorOperations::multiply (
                buffer.getWritePointer (c, i), c == 0 ? lv * leftRamp.current : (c == 1 ? lv * rightRamp.current : lv),
                n - i);
        blockPeak = juce::jmax (blockPeak, buffer.getMagnitude (c, i, n - i));
    }
    return blockPeak;
}

void FieldNode::delay (juce::AudioBuffer<float>& buffer, int n)
{
    if (outs > 0)
    {
        lineUpPlace.follow (lineUpDelay, lateSamples.load());
        lineUpDelay.process (buffer, juce::jmin (outs, 2), n);
    }
}

void FieldNode::writeStem (const juce::AudioBuffer<float>& buffer, int n)
{
    // A node that left has faded out and let out what its delay held: its stem ends there, even
    // while the node waits to leave the graph.
    auto* writer = stemWriter.load();
    if (writer == nullptr || passage.gone.load())
        return;
    // The range is set before a writer is attached and cleared only after it is detached.
    const auto* range = takeRange;
    if (range == nullptr || outs <= 0 || buffer.getNumChannels() == 0)
        return;
    range->writeTo (*writer, buffer.getReadPointer (0),
                    buffer.getReadPointer (outs > 1 && buffer.getNumChannels() > 1 ? 1 : 0), n);
}
} // namespace zuno::brenola

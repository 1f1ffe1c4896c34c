/*
 * Implements the fake plug-in instance: buses, parameters and latency come from its FakeSpec at
 * construction. processBlock records incoming MIDI into a fixed array, writes audio as the spec's
 * Sound says, runs the test's duringBlock hook, then clears or passes the MIDI on. A MIDI product
 * also tracks which notes it has passed per channel so controller 123 can end them. Its state is
 * the raw float values of its parameters in order, which setStateInformation reads back; the
 * destructor reports to onDestroy so a maker can forget the instance.
 */
#include "fakes/FakeProduct.h"

namespace zuno::brenola::test
{
namespace
{
    class FakeParameter : public juce::HostedAudioProcessorParameter
    {
    public:
        FakeParameter (juce::String n, float v) : paramName (std::move (n)), current (v) {}

        // "Dry Mix" gives the ID "drymix".
        juce::String getParameterID() const override { return paramName.toLowerCase().removeCharacters (" "); }
        float getValue() const override { return current; }
        void setValue (float v) override { current = v; }
        float getDefaultValue() const override { return 1.0f; }
        juce::String getName (int maxLength) const override { return paramName.substring (0, maxLength); }
        juce::String getLabel() const override { return {}; }
        // Parses the leading number of the text; text without one gives 0.
        float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }

    private:
        juce::String paramName;
        std::atomic<float> current;
    };

} // namespace

// A bus is added only for a positive channel count; the side bus comes after the main input, so
// its channels follow the main ones in the buffer.
FakeProduct::BusesProperties FakeProduct::busesFor (const FakeSpec& spec)
{
    BusesProperties buses;
    if (spec.ins > 0)
        buses = buses.withInput ("Input", juce::AudioChannelSet::canonicalChannelSet (spec.ins), true);
    if (spec.sideIns > 0)
        buses = buses.withInput ("Side", juce::AudioChannelSet::canonicalChannelSet (spec.sideIns), true);
    if (spec.outs > 0)
        buses = buses.withOutput ("Output", juce::AudioChannelSet::canonicalChannelSet (spec.outs), true);
    return buses;
}

// busesFor is static so it can run in the initialiser, before the base class is built.
FakeProduct::FakeProduct (const FakeSpec& s) : juce::AudioPluginInstance (busesFor (s)), spec (s)
{
    for (const auto& p : spec.parameters)
        addHostedParameter (std::make_unique<FakeParameter> (p, spec.parameterDefault));
    setLatencySamples (spec.latency);
}

FakeProduct::~FakeProduct()
{
    if (onDestroy)
        onDestroy (this);
}

void FakeProduct::fillInPluginDescription (juce::PluginDescription& d) const
{
    d.name = spec.name;
    d.descriptiveName = spec.name;
    d.pluginFormatName = spec.format;
    d.manufacturerName = "Hylex";
    d.fileOrIdentifier = "fake:" + spec.name;
    d.uniqueId = d.deprecatedUid = spec.name.hashCode();
    d.isInstrument = spec.kind != "EFFECT";
    d.numInputChannels = spec.ins;
    d.numOutputChannels = spec.outs;
}

void FakeProduct::prepareToPlay (double rate, int block)
{
    preparedRate = rate;
    preparedBlock = block;
}

void FakeProduct::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    ++blocks;

    // Events collect across blocks until clearEvents; once all 1024 slots are full, further events
    // are dropped, and bytes past numBytes are written as 0.
    for (const auto m : midi)
    {
        auto n = eventCount.load();
        if (n < (int) events.size())
        {
            auto& e = events[(size_t) n];
            e.position = m.samplePosition;
            for (int i = 0; i < 3; ++i)
                e.bytes[i] = i < m.numBytes ? m.data[i] : 0;
            // Stored after the entry is written, so a reader that loads eventCount first finds the
            // entry complete.
            eventCount = n + 1;
        }
    }

    const auto n = buffer.getNumSamples();
    switch (spec.sound)
    {
        case FakeSpec::Sound::passThrough:
        {
            // With a first parameter at 0.5 the output is halved.
            const auto gain = getParameters().isEmpty() ? 1.0f : getParameters()[0]->getValue();
            // Channels from spec.ins on are cleared: with ins 2 and sideIns 2 the side-chain
            // channels 2 and 3 go silent, and with ins 0 every channel does.
            for (int ch = spec.ins; ch < buffer.getNumChannels(); ++ch)
                buffer.clear (ch, 0, n);
            buffer.applyGain (gain);
            break;
        }
        case FakeSpec::Sound::constant:
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), spec.constant, n);
            break;
        case FakeSpec::Sound::silence: buffer.clear(); break;
        case FakeSpec::Sound::position:
        {
            juce::int64 start = 0;
            // Without a play head or position, each block starts from 0.
            if (auto* head = getPlayHead())
                if (const auto info = head->getPosition())
                    start = info->getTimeInSamples().orFallback (0);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, (float) (start + i) / 8388608.0f);
            break;
        }
    }

    // Runs after the audio is written and before the MIDI is handled.
    if (duringBlock)
        duringBlock();

    if (! spec.givesMidi())
    {
        // Instruments and effects pass no MIDI on.
        midi.clear();
        return;
    }

    // A MIDI product passes its input on, and answers controller 123 with note-offs for the
    // notes it has passed.
    bool allOff = false;
    int allOffPosition = 0;
    for (const auto m : midi)
    {
        const auto msg = m.getMessage();
        // Channel 2, note 60 gives index 188; by JUCE's defaults a note-on of velocity 0 counts as
        // a note-off.
        const auto idx = (size_t) ((msg.getChannel() - 1) * 128 + msg.getNoteNumber());
        if (msg.isNoteOn())
            held[idx] = true;
        else if (msg.isNoteOff())
            held[idx] = false;
        else if (msg.isController() && msg.getControllerNumber() == 123)
        {
            // Only the last controller 123 of the block sets the position; which notes are held is
            // read after the whole block is scanned.
            allOff = true;
            allOffPosition = m.samplePosition;
        }
    }
    if (allOff)
        for (size_t i = 0; i < held.size(); ++i)
            if (held[i])
            {
                held[i] = false;
                // Index 188 becomes channel 188 / 128 + 1 = 2 and note 188 % 128 = 60.
                midi.addEvent (juce::MidiMessage::noteOff ((int) i / 128 + 1, (int) i % 128), allOffPosition);
            }
}

void FakeProduct::getStateInformation (juce::MemoryBlock& block)
{
    // Four bytes per parameter in parameter order: three parameters give 12 bytes.
    block.reset();
    for (auto* p : getParameters())
    {
        const auto v = p->getValue();
        block.append (&v, sizeof (v));
    }
}

void FakeProduct::setStateInformation (const void* data, int size)
{
    const auto& params = getParameters();
    // Reads only whole floats that both the parameters and the size allow: 6 bytes with three
    // parameters set only the first; extra bytes are ignored.
    for (int i = 0; i < params.size() && (i + 1) * (int) sizeof (float) <= size; ++i)
    {
        float v;
        // memcpy reads a float from a position that may not be aligned.
        std::memcpy (&v, static_cast<const char*> (data) + i * (int) sizeof (float), sizeof (float));
        params[i]->setValue (v);
    }
}
} // namespace zuno::brenola::test

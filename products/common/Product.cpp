/*
 * Provides the base that every product processor shares. The constructor turns each spec into a
 * parameter that the processor owns and keeps a plain pointer to it in `knobs`, in spec order, so
 * knob(i) and choice(i) read the i-th spec. prepareToPlay cleans up the host's rate before calling
 * the product's prepare, and processBlock clears the extra outputs before calling render. The
 * saved state is a marker int, the product name, a count and then an (id, normalised value) pair
 * per knob, and setStateInformation matches the pairs back by id rather than by position.
 */
#include "common/Product.h"

#include <cmath>

namespace zuno::products
{
namespace
{
    // The first int of every saved state; setStateInformation ignores data that does not begin
    // with it.
    constexpr int stateMagic = 0x5a535431; // "ZST1"
    // Caps the count read from a state, so a damaged count cannot drive a long read loop.
    constexpr int maximumStoredKnobs = 256;
} // namespace

Product::Product (const Traits& t, const BusesProperties& buses, const std::vector<ParameterSpec>& specs)
    : juce::AudioProcessor (buses), traits (t)
{
    for (const auto& spec : specs)
    {
        auto knobParameter = std::make_unique<ProductParameter> (spec);
        // addParameter takes ownership on the next line, so this pointer stays valid for the
        // processor's life and its index equals the spec's index.
        knobs.push_back (knobParameter.get());
        addParameter (knobParameter.release());
    }
}

Product::~Product() = default;

const juce::String Product::getName() const { return traits.name; }

void Product::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // A rate of 0, a negative rate, NaN or infinity falls back to 44100, so prepare never sees an
    // unusable rate.
    preparedRate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;
    // A reported block size of 0 or less is passed on as 1.
    prepare (preparedRate, juce::jmax (maximumBlockSize, 1));
}

void Product::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // With 2 inputs and 4 output channels, channels 2 and 3 are cleared, because in JUCE those
    // channels may hold leftover data.
    for (auto channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
    render (buffer, midi);
}

bool Product::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // Main buses keep the layout they were made with; further buses (a side chain) may also be off.
    for (const auto isInput : { true, false })
    {
        // The number of buses must match the number the processor was built with.
        if ((isInput ? layout.inputBuses : layout.outputBuses).size() != getBusCount (isInput))
            return false;

        for (int index = 0; index < getBusCount (isInput); ++index)
        {
            const auto set = layout.getChannelSet (isInput, index);
            // Each bus must keep its default set, except that bus 1 or later may instead be
            // disabled.
            if (set != getBus (isInput, index)->getDefaultLayout() && ! (index > 0 && set.isDisabled()))
                return false;
        }
    }
    return true;
}

double Product::getTailLengthSeconds() const { return traits.tailSeconds; }
bool Product::acceptsMidi() const { return traits.takesMidi; }
bool Product::producesMidi() const { return traits.givesMidi; }
bool Product::isMidiEffect() const { return traits.midiOnly; }

bool Product::hasEditor() const { return true; }
juce::AudioProcessorEditor* Product::createEditor() { return new juce::GenericAudioProcessorEditor (*this); }

int Product::getNumPrograms() { return 1; }
int Product::getCurrentProgram() { return 0; }
void Product::setCurrentProgram (int) {}
const juce::String Product::getProgramName (int) { return {}; }
void Product::changeProgramName (int, const juce::String&) {}

void Product::getStateInformation (juce::MemoryBlock& data)
{
    // Reset first so the stream writes from the start of the block instead of after old contents.
    data.reset();
    juce::MemoryOutputStream out (data, false);
    out.writeInt (stateMagic);
    out.writeString (traits.name);
    out.writeInt ((int) knobs.size());
    for (const auto* k : knobs)
    {
        out.writeString (k->getParameterID());
        out.writeFloat (k->getValue());
    }
}

void Product::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);
    // The name check keeps one product's state from being loaded into another.
    if (in.readInt() != stateMagic || in.readString() != traits.name)
        return;

    const auto count = in.readInt();
    if (count < 0 || count > maximumStoredKnobs)
        return;

    // Starts from the defaults, so knobs missing from the state are reset rather than left as they
    // were.
    std::vector<float> positions;
    positions.reserve (knobs.size());
    for (const auto* k : knobs)
        positions.push_back (k->getDefaultValue()); // a knob the state does not know starts afresh

    for (int i = 0; i < count; ++i)
    {
        // A count larger than the data actually present stops here, before any knob is changed.
        if (in.isExhausted())
            return;
        const auto id = in.readString();
        const auto position = in.readFloat();
        // An id that matches no knob is skipped, and a non-finite value keeps the default for that
        // knob.
        for (size_t k = 0; k < knobs.size(); ++k)
            if (knobs[k]->getParameterID() == id && std::isfinite (position))
                positions[k] = juce::jlimit (0.0f, 1.0f, position);
    }

    // Every knob is written, so the host hears of each change, including resets to default.
    for (size_t k = 0; k < knobs.size(); ++k)
        knobs[k]->setValueNotifyingHost (positions[k]);
}

// The index must be below the number of specs given to the constructor, since it is not checked.
float Product::knob (int index) const { return knobs[(size_t) index]->current(); }

int Product::choice (int index) const { return knobs[(size_t) index]->choice(); }

Product::MusicalTime Product::musicalTime() const
{
    MusicalTime time;
    auto* head = getPlayHead();
    if (head == nullptr)
        return time;

    const auto position = head->getPosition();
    if (! position.hasValue())
        return time;

    // A finite positive tempo is clamped into 1..999.
    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
        time.bpm = juce::jlimit (1.0, 999.0, *bpm);

    // Without a ppq position the beat comes from seconds: 30 s at 120 bpm gives 30 × 120 / 60 = 60
    // beats.
    if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
        time.beat = *ppq;
    else if (const auto seconds = position->getTimeInSeconds(); seconds.hasValue() && std::isfinite (*seconds))
        time.beat = *seconds * time.bpm / 60.0;
    else
        return time; // playing, but nobody says where: treat it as stopped

    // Reached only when a beat position was found, so `playing` stays false whenever the position
    // is unknown.
    time.playing = position->getIsPlaying();
    return time;
}
} // namespace zuno::products

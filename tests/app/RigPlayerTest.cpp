#include "app/RigPlayer.h"
#include "engine/Engine.h"
#include "fakes/FakeAudioDevice.h"
#include "fakes/FakeMaker.h"
#include "fakes/FakePortHub.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
constexpr int block = FakeAudioDevice::block;

// Takes what the engine takes (1 to 32 outputs, at most 32 inputs), notes every layout it is
// asked for that it refuses, and plays a constant on every output.
class LayoutWitness : public juce::AudioProcessor
{
public:
    LayoutWitness()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("In", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
    {
    }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        const auto outs = layout.outputBuses.isEmpty() ? 0 : layout.getMainOutputChannels();
        const auto ins = layout.inputBuses.isEmpty() ? 0 : layout.getMainInputChannels();
        const auto fine = outs >= 1 && outs <= 32 && ins <= 32;
        if (! fine)
            ++refused;
        return fine;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++blocks;
        samples += buffer.getNumSamples();
        longest = juce::jmax (longest, buffer.getNumSamples());
        leastOutputs = juce::jmin (leastOutputs, getTotalNumOutputChannels());
        for (int c = 0; c < getTotalNumOutputChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, buffer.getNumSamples());
    }

    mutable int refused = 0;
    int blocks = 0, samples = 0, leastOutputs = 99, longest = 0;

    using juce::AudioProcessor::processBlock;
    const juce::String getName() const override { return "WITNESS"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// Runs blocks through the player as a device with these channels would, longer blocks too.
struct Blocks
{
    Blocks (int ins, int outs) : in (juce::jmax (1, ins), 4 * block), out (juce::jmax (1, outs), 4 * block)
    {
        in.clear();
        out.clear();
        numIns = ins;
        numOuts = outs;
    }

    void run (RigPlayer& player, int length)
    {
        player.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), numIns, out.getArrayOfWritePointers(),
                                                 numOuts, length, {});
    }

    juce::AudioBuffer<float> in, out;
    int numIns, numOuts;
};
} // namespace

// Every layout plays: a device without outputs unheard, never asked for a layout the rig refuses.
// A block longer than the device's size as it started (its JACK server's buffer size raised while
// it plays) reaches the rig in pieces no longer than that: the framework's player keeps the inputs
// it has no outputs for in a buffer of that size, and a longer block wrote past it.
TEST (RigPlayer, EveryLayoutPlaysInBlocksNoLongerThanTheDeviceStartedWith)
{
    struct Case
    {
        int ins, outs;
    };
    for (const auto& c : { Case { 2, 0 }, Case { 0, 0 }, Case { 1, 0 }, Case { 2, 2 }, Case { 0, 2 }, Case { 1, 1 },
                           Case { 4, 2 }, Case { 3, 1 } })
    {
        SCOPED_TRACE (juce::String (c.ins) + " in, " + juce::String (c.outs) + " out");
        LayoutWitness witness;
        RigPlayer player;
        FakeAudioDevice device ("STILL", c.ins, c.outs);
        player.setProcessor (&witness); // as the program does: the engine first, then the device starts
        player.audioDeviceAboutToStart (&device);
        EXPECT_EQ (witness.refused, 0);
        EXPECT_GE (witness.getTotalNumOutputChannels(), 1);

        Blocks blocks (c.ins, c.outs);
        blocks.run (player, block);
        {
            AllocationCounter allocations;
            blocks.run (player, block);
            blocks.run (player, block / 2);
            blocks.run (player, 3 * block); // longer than the device said: played all the same
            EXPECT_EQ (allocations.count(), 0);
        }
        EXPECT_EQ (witness.samples, 5 * block + block / 2);
        EXPECT_EQ (witness.longest, block);
        EXPECT_GE (witness.leastOutputs, 1);
        for (int ch = 0; ch < c.outs; ++ch) // what the rig plays is heard where there are outputs
        {
            EXPECT_EQ (blocks.out.getSample (ch, block - 1), 0.5f);
            EXPECT_EQ (blocks.out.getSample (ch, 3 * block - 1), 0.5f); // to the end of the long block
        }

        player.audioDeviceStopped();
        player.setProcessor (nullptr);
    }
}

TEST (RigPlayer, TheRigGoesOnWithNoOutputChosen)
{
    FakeMaker maker;
    FakePortHub hub;
    Engine engine (maker, hub);
    RigPlayer player;
    FakeAudioDevice device ("STILL", 2, 0);
    player.setProcessor (&engine);
    player.audioDeviceAboutToStart (&device);
    EXPECT_EQ (engine.getTotalNumOutputChannels(), 2);

    engine.clock.command = 1;
    Blocks blocks (2, 0);
    for (int i = 0; i < 20; ++i)
        blocks.run (player, block);
    EXPECT_TRUE (engine.clock.playing.load());
    EXPECT_GT (engine.clock.position.load(), 0.1); // 0.2 beats at 120 BPM

    player.audioDeviceStopped();
    player.setProcessor (nullptr);
}

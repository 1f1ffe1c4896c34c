/*
 * Forwards a box's MIDI to an outlet sink on the audio thread, moving channel messages onto the
 * box's channel when one is set, and tracks what it sent so that release or destruction can end
 * it. The audio thread reads only the atomic live pointer, so the message thread can swap the sink
 * while blocks run.
 */
#include "nodes/HardwareNode.h"

#include <utility>

namespace zuno::brenola
{
namespace
{
    // Reserved in prepareToPlay so that filling the outgoing buffer during a block does not have
    // to grow it.
    constexpr size_t midiBytesPerBlock = 32768;
} // namespace

HardwareNode::HardwareNode (juce::String boxName, std::unique_ptr<Outlet::Sink> s, int channel)
    : Plumbing (stereoBuses()), name (std::move (boxName)), hwChannel (juce::jlimit (0, 16, channel)),
      sink (std::move (s))
{
    live = sink.get();
}

std::unique_ptr<Outlet::Sink> HardwareNode::replaceSink (std::unique_ptr<Outlet::Sink> fresh)
{
    auto old = std::exchange (sink, std::move (fresh));
    live = sink.get();
    return old;
}

HardwareNode::~HardwareNode()
{
    // Runs before the sink is reset, so the closing note-offs still have a sink to go out through.
    letGo();
    sink.reset();
}

void HardwareNode::letGo()
{
    // A box's MIDI always leaves without delay, so the closing note-offs do too and cannot
    // overtake what is still queued.
    if (sink != nullptr && held.any())
    {
        juce::MidiBuffer offs;
        held.addNoteOffs (offs);
        sink->send (offs, sampleRate, 0.0);
    }
    held = {};
}

void HardwareNode::releaseResources() { letGo(); }

void HardwareNode::prepareToPlay (double rate, int)
{
    sampleRate = Ramp::usableRate (rate);
    outgoing.ensureSize (midiBytesPerBlock);
}

void HardwareNode::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
{
    if (midi.isEmpty())
        return;

    outgoing.clear();
    for (const auto m : midi)
    {
        if (hwChannel > 0 && m.numBytes > 0 && m.numBytes <= 3 && m.data[0] < 0xF0)
        {
            juce::uint8 moved[3] {};
            std::copy (m.data, m.data + m.numBytes, moved);
            // Keeps the message kind and replaces the channel nibble: with hwChannel 3, a note-on
            // with status 0x90 becomes 0x92.
            moved[0] = (juce::uint8) ((moved[0] & 0xF0) | (hwChannel - 1));
            held.follow (moved, m.numBytes);
            outgoing.addEvent (moved, m.numBytes, m.samplePosition);
        }
        else
        {
            held.follow (m.data, m.numBytes);
            outgoing.addEvent (m.data, m.numBytes, m.samplePosition);
        }
    }
    midi.clear();

    if (auto* s = live.load())
        s->send (outgoing, sampleRate, 0.0);
}
} // namespace zuno::brenola

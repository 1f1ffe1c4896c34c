/*
 * Stands in for the MIDI port layer: outputs open as RecordingSinks that append what they are sent
 * to the hub's shared SinkLog under its lock, tagged with their port. unplug raises the port's
 * count in the log, which silences sinks opened before it and changes the identifier the port is
 * listed with. Input reaches onMidi through deliver only for a listed port named in the latest
 * listen call.
 */
#include "fakes/FakePortHub.h"

namespace zuno::brenola::test
{
// Copies the port's entries in send order while holding the lock.
std::vector<SinkLog::Sent> SinkLog::forPort (const juce::String& port)
{
    std::lock_guard<std::mutex> g (lock);
    std::vector<Sent> out;
    for (const auto& s : sent)
        if (s.port == port)
            out.push_back (s);
    return out;
}

RecordingSink::RecordingSink (juce::String p, std::shared_ptr<SinkLog> l) : port (std::move (p)), log (std::move (l))
{
    std::lock_guard<std::mutex> g (log->lock);
    ++log->sinksOpen;
    // Checked with count first so that opening a never-unplugged port adds no entry to unplugged.
    plugging = log->unplugged.count (port) > 0 ? log->unplugged[port] : 0;
}

RecordingSink::~RecordingSink()
{
    std::lock_guard<std::mutex> g (log->lock);
    --log->sinksOpen;
}

void RecordingSink::send (const juce::MidiBuffer& block, double sampleRate, double delayMs)
{
    std::lock_guard<std::mutex> g (log->lock);
    ++log->sends;
    const auto unplugs = log->unplugged.find (port);
    // A sink opened after one unplug holds 1; after a second unplug the count is 2 and its sends
    // are dropped, though still counted in sends.
    if (unplugs != log->unplugged.end() && unplugs->second != plugging)
        return;
    for (const auto m : block)
    {
        // Stops at the capacity reserved by SinkLog so push_back never reallocates; later messages
        // are dropped.
        if (log->sent.size() == log->sent.capacity())
            break;
        SinkLog::Sent s;
        s.port = port;
        s.position = m.samplePosition;
        // Longer messages keep only their first three bytes.
        s.size = juce::jmin (3, m.numBytes);
        for (int i = 0; i < s.size; ++i)
            s.bytes[i] = m.data[i];
        s.sampleRate = sampleRate;
        s.delayMs = delayMs;
        log->sent.push_back (s);
    }
}

std::unique_ptr<Outlet::Sink> FakePortHub::open (const juce::String& name)
{
    ++openCount;
    // Runs before the checks, so it also runs for names that then fail to open.
    if (whileOpening)
        whileOpening();
    if (! outputList.contains (name) || unopenable.contains (name))
        return nullptr;
    return std::make_unique<RecordingSink> (name, log);
}

void FakePortHub::unplug (const juce::String& name)
{
    inputList.removeString (name);
    outputList.removeString (name);
    std::lock_guard<std::mutex> g (log->lock);
    ++log->unplugged[name];
}

PortHub::Listing FakePortHub::listing (const juce::StringArray& names) const
{
    Listing out;
    out.names = names;
    std::lock_guard<std::mutex> g (log->lock);
    for (const auto& name : names)
    {
        const auto unplugs = log->unplugged.find (name);
        // A name with no unplugs gives "Keys#0" and after one unplug "Keys#1", so a port that
        // comes back is listed as a different device.
        out.identifiers.add (name + "#" + juce::String (unplugs != log->unplugged.end() ? unplugs->second : 0));
    }
    return out;
}

juce::StringArray FakePortHub::listening() const
{
    // Empty before the first listen call.
    return listenHistory.empty() ? juce::StringArray() : listenHistory.back();
}

bool FakePortHub::deliver (const juce::String& port, const juce::MidiMessage& message)
{
    // Needs onMidi set, the port still in inputList and named in the latest listen call; an
    // unplugged port fails because unplug removed it from inputList.
    if (! onMidi || ! inputList.contains (port) || ! listening().contains (port))
        return false;
    onMidi (port, message);
    return true;
}
} // namespace zuno::brenola::test

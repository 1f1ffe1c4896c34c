#include "engine/Engine.h"
#include "model/RigFile.h"

namespace zuno::brenola
{
bool Engine::writeRigFile (const juce::File& file, juce::String* reason)
{
    JUCE_ASSERT_MESSAGE_THREAD
    captureStates();
    if (! rig.isValid())
        return false;
    if (! RigFile::write (rig, file, reason))
        return false;
    rigFile = file;
    return true;
}

bool Engine::readRigFile (const juce::File& file, juce::String& error)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::ValueTree read;
    if (! RigFile::read (file, read, error))
        return false;
    loadRig (read, "RIG " + file.getFileNameWithoutExtension().toUpperCase(), file);
    return true;
}

void Engine::getStateInformation (juce::MemoryBlock& data)
{
    captureStates();
    if (auto xml = rig.createXml())
        copyXmlToBinary (*xml, data);
}

void Engine::setStateInformation (const void* data, int size)
{
    // A host's project is outside input like a rig file: the XML text is taken out of the
    // wrapper that getStateInformation made and goes through the rig file's own reader, never
    // through the framework's parser directly.
    constexpr juce::uint32 wrapperMagic = 0x21324356;
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != wrapperMagic)
        return;
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return;
    const auto* text = static_cast<const char*> (data) + 8;
    const auto available = (size_t) juce::jmin (size - 8, length);
    juce::ValueTree tree;
    juce::String error;
    if (RigFile::readData (text, (size_t) (std::find (text, text + available, '\0') - text), tree, error))
        loadRig (tree, "OPENED");
}
} // namespace zuno::brenola

/*
 * Saves and opens the engine's rig, remembering the file only after a write or read succeeds, so a
 * failure leaves the remembered file as it was.
 */
#include "engine/Engine.h"
#include "rig/RigFile.h"

namespace zuno::brenola
{
bool Engine::writeRigFile (const juce::File& file)
{
    captureStates();
    if (! rig.isValid())
        return false;
    if (! RigFile::write (rig, file))
        return false;
    rigFile = file;
    return true;
}

bool Engine::readRigFile (const juce::File& file, juce::String& error)
{
    juce::ValueTree read;
    if (! RigFile::read (file, read, error))
        return false;
    // For example, a file named "live set.rig" is loaded with the label "RIG LIVE SET".
    loadRig (read, "RIG " + file.getFileNameWithoutExtension().toUpperCase());
    rigFile = file;
    return true;
}
} // namespace zuno::brenola

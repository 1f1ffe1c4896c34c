// Feeds arbitrary bytes to the rig file reader. Besides the sanitizers it checks what the
// reader promises: a refusal says "NOT A RIG FILE" and leaves the tree alone; a tree it
// accepts writes text that reads back to the same text, and keeps only product states that
// decode.
#include "engine/StateText.h"
#include "rig/RigFile.h"

#include <cstdio>
#include <cstdlib>

using namespace zuno::brenola;

namespace
{
void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "rig file fuzz: %s\n", what);
        std::abort();
    }
}

// The tree has no more levels and nodes than the reader allows: the parser saw the structure
// the reader checked.
int nodes = 0;

void checkShape (const juce::ValueTree& node, int depth)
{
    check (depth <= RigFile::maxDepth, "the tree is deeper than allowed");
    check (++nodes <= RigFile::maxElements + 4, "the tree has more nodes than allowed"); // + the lists added
    check (node.getNumProperties() <= RigFile::maxAttributesPerElement, "a node has more properties than allowed");
    for (const auto& child : node)
        checkShape (child, depth + 1);
}

void checkStates (const juce::ValueTree& node)
{
    if (node.hasType (keys::FIELD) && node[keys::state].toString().isNotEmpty())
    {
        juce::MemoryBlock state;
        check (StateText::decode (node[keys::state].toString(), state), "a kept state does not decode");
    }
    for (const auto& child : node)
        checkStates (child);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::ValueTree untouched (keys::RIG);
    auto rig = untouched;
    juce::String error;

    if (! RigFile::readData (data, size, rig, error))
    {
        check (error == RigFile::notARigFile, "a refusal without its text");
        check (rig == untouched, "a refusal changed the tree");
        return 0;
    }

    check (rig.hasType (keys::RIG), "the root is not RIG");
    nodes = 0;
    checkShape (rig, 1);
    checkStates (rig);

    const auto text = RigFile::toText (rig);
    juce::ValueTree again;
    check (RigFile::readText (text, again, error), "a written rig does not read back");
    check (RigFile::toText (again) == text, "a written rig reads back different");
    return 0;
}

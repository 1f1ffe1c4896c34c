/*
 * Runs the rig file reader on one input and holds it to its promises. A refusal must carry the
 * refusal text and leave rig the same tree as untouched. An accepted tree is walked once for
 * shape, then once for kept states, and its lists are counted. Last, it is written, read back and
 * written again. Each helper gives a fixed message for the first promise broken, or nullptr, and
 * the checks stop there.
 */
#include "fuzz/RigFileCheck.h"

#include "model/RigFile.h"
#include "model/StateText.h"

namespace zuno::brenola
{
namespace
{
    // The tree has no more levels and nodes than the reader allows: the parser saw the
    // structure the reader checked.
    const char* checkShape (const juce::ValueTree& node, int depth, int& nodes)
    {
        // The root comes in at depth 1, so maxDepth counts the root as a level.
        if (depth > RigFile::maxDepth)
            return "the tree is deeper than allowed";
        // nodes is shared by reference over the whole walk and counted before the children, so the
        // root is node 1.
        if (++nodes > RigFile::maxElements + 4) // + the lists added
            return "the tree has more nodes than allowed";
        if (node.getNumProperties() > RigFile::maxAttributesPerElement)
            return "a node has more properties than allowed";
        for (const auto& child : node)
            if (const auto* broken = checkShape (child, depth + 1, nodes))
                return broken;
        return nullptr;
    }

    const char* checkStates (const juce::ValueTree& node)
    {
        if (node.hasType (keys::FIELD) && node[keys::state].toString().isNotEmpty())
        {
            juce::MemoryBlock state;
            if (! StateText::decode (node[keys::state].toString(), state))
                return "a kept state does not decode";
        }
        for (const auto& child : node)
            if (const auto* broken = checkStates (child))
                return broken;
        return nullptr;
    }

    int countOf (const juce::ValueTree& rig, const juce::Identifier& list, const juce::Identifier& type)
    {
        int n = 0;
        for (const auto& child : rig.getChildWithName (list))
            n += child.hasType (type) ? 1 : 0;
        return n;
    }
} // namespace

const char* checkRigFileBytes (const void* data, size_t size)
{
    const juce::ValueTree untouched (keys::RIG);
    auto rig = untouched;
    juce::String error;

    if (! RigFile::readData (data, size, rig, error))
    {
        if (! error.startsWith (RigFile::notARigFile))
            return "a refusal without its text";
        if (rig != untouched)
            return "a refusal changed the tree";
        return nullptr;
    }

    if (! rig.hasType (keys::RIG))
        return "the root is not RIG";
    int nodes = 0;
    if (const auto* broken = checkShape (rig, 1, nodes))
        return broken;
    if (const auto* broken = checkStates (rig))
        return broken;
    // Only children of the matching type directly under each list count; an absent list counts 0.
    if (countOf (rig, keys::FIELDS, keys::FIELD) > RigFile::maxFields
        || countOf (rig, keys::GATES, keys::GATE) > RigFile::maxGates)
        return "the rig holds more fields or gates than allowed";

    const auto text = RigFile::toText (rig);
    juce::ValueTree again;
    if (! RigFile::readText (text, again, error))
        return "a written rig does not read back";
    // Texts are compared, not trees, so a read that reorders or respells what was written shows up
    // here.
    if (RigFile::toText (again) != text)
        return "a written rig reads back different";
    return nullptr;
}
} // namespace zuno::brenola

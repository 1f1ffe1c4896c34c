#pragma once

#include "model/RigKeys.h"

namespace zuno::brenola
{
// The rig tree as a file of XML text, and back.
//
// Writing makes the file through a temporary file beside it (writeWholeFile), so a save that
// fails half way, or on a full disk, leaves the previous file as it was; a link keeps pointing
// at the rig it names, which gets the new text. A rig too big for the reader is not written. Reading treats the file as outside input: it is read
// into memory with a size cap, checked against a strict form of XML (no document type, no
// entities but the five plain ones and character numbers, a nesting and size limit) before it
// is parsed (plainXml), and the tree that comes out is brought into the ranges the rig's edits
// keep. A rig with more fields or gates than maxFields and maxGates is refused, as is one whose
// text would not fit the cap when written again: whatever opens saves back. A failed read
// leaves the caller's tree alone.
class RigFile
{
public:
    static const juce::String notARigFile; // "NOT A RIG FILE"
    static const juce::String tooBig;      // "TOO BIG TO OPEN AGAIN": a write's reason

    // Limits on what a rig file may hold; a rig made by the program stays far below each.
    static constexpr size_t maxFileBytes = 64 * 1024 * 1024;
    static constexpr int maxDepth = 64;        // nesting of elements, the root counting 1
    static constexpr int maxElements = 100000; // elements and character-data sections
    static constexpr int maxAttributesPerElement = 128;
    static constexpr int maxAttributes = 1000000;
    static constexpr int maxNames = 4096; // distinct element and attribute names

    // Opening a rig costs about the square of its fields and gates (each is a node of the graph,
    // a field with a ring of its own, and the graph orders its nodes in quadratic time): a small
    // file with thousands of them would hold the program for minutes. The largest rigs made by
    // hand hold a few dozen of each.
    static constexpr int maxFields = 128; // FIELD nodes in FIELDS, hardware boxes among them
    static constexpr int maxGates = 256;  // GATE nodes in GATES, loops among them

    // The complete file text of a rig tree: the XML declaration, two CR LF pairs, the tree
    // indented by two spaces a level with attributes wrapped after 60 columns, a closing CR LF.
    // A rig whose text would pass maxFileBytes so is written on one line instead, without
    // indentation or line ends, so that a rig read from a compact file can be saved again.
    static juce::String toText (const juce::ValueTree& rig);

    // Writes the tree to the file, creating its folder when missing; true when the file now
    // holds the whole rig. On false the file is as it was before the call, and `reason` (when
    // given) says why: tooBig for a rig whose text passes maxFileBytes, else the disk's reason.
    static bool write (const juce::ValueTree& rig, const juce::File& file, juce::String* reason = nullptr);

    // Reads a rig file. On success `rig` receives the new tree (root `RIG`, every attribute a
    // text property, values in range) and true is returned; otherwise `error` is set to
    // "NOT A RIG FILE" (followed by ": MORE THAN 128 FIELDS" or ": MORE THAN 256 GATES" for a rig
    // that holds too many), false is returned and `rig` is untouched.
    static bool read (const juce::File& file, juce::ValueTree& rig, juce::String& error);

    // The same from the bytes of a file, and from text (the host state holds the XML as text).
    static bool readData (const void* data, size_t size, juce::ValueTree& rig, juce::String& error);
    static bool readText (const juce::String& text, juce::ValueTree& rig, juce::String& error);

    // Brings a tree read from outside into the shape the rest of the program relies on:
    // numbers are read with the program's one number reader (numberText); a text that holds
    // no number ("nan", "inf", words) takes its property's default, a number out of range
    // (however many digits it has) is held in the range the edits keep, and one that is not
    // written plainly is written again as the value every reader takes; learn links on
    // channels outside 1..16 or controllers outside 0..127 and scenes and macros in slots
    // outside 1..8 are removed, a product state that is not a valid state text is removed, a
    // FIELD without a uid or with one an earlier FIELD holds gets a fresh uid (gates and links
    // keep naming the first), and a missing FIELDS, GATES, PORTS or LEARN list is added.
    // Properties and nodes the program does not know stay as they are.
    static void sanitize (juce::ValueTree& rig);
};
} // namespace zuno::brenola

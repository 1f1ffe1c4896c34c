#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The one way the program reads XML that it did not just make itself: rig files, a host's state,
// and its own settings and list of known plug-ins. The framework's parser, handed a file, opens
// whatever stands at the path (a pipe waits for ever) and follows a document type to other files
// (/dev/zero never ends); handed any text, it expands entities without end. So the bytes are read
// here from a regular file with a size cap, checked to be clean UTF-8 and XML of the plain kind
// (rigtext::isPlainXml: no document type, no entities but the plain ones, nesting and counts
// capped) and only then parsed, from memory.
namespace zuno::brenola::plainXml
{
// The bytes of a file of 1 to RigFile::maxFileBytes bytes, read in one go; false for anything
// else. A file that claims no size (empty, or a device or pipe that might never end) is never
// opened.
bool loadBytes (const juce::File& file, juce::MemoryBlock& bytes);

// The document element of plain XML, from text or from bytes (a UTF-8 byte order mark is
// skipped); nullptr when it is not plain XML.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
std::unique_ptr<juce::XmlElement> parse (const void* data, size_t size);

// Whether the text reads through parse: what the program writes into a file of its own must.
bool readsBack (const juce::String& text);

// The same from a file, read through loadBytes.
std::unique_ptr<juce::XmlElement> read (const juce::File& file);

// Moves a file of the program's own that did not read out of the way, so that the next start does
// not trip over it and nothing writes over it: to "<name> unreadable<extension>" beside it,
// numbered when that name is taken. Only renamed, never copied (it may be a pipe or a link to a
// device). Gives the file it now is, or no file when it could not be moved.
juce::File keepAside (const juce::File& file);
} // namespace zuno::brenola::plainXml

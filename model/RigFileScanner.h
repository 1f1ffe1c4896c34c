#pragma once

#include <juce_core/juce_core.h>

// The first look at a rig file's text (and at every XML the program reads: plainXml), before
// any parser sees it.
namespace zuno::brenola::rigtext
{
// UTF-8 as the standard has it: no overlong forms, no surrogates, nothing above U+10FFFF,
// and no NUL byte, which would end the text early.
bool isCleanUtf8 (const unsigned char* text, size_t size);

// Whether the UTF-8 text is XML of the plain kind the program writes: an optional
// declaration, comments and processing instructions around one root element; elements with
// quoted attributes; text, comments and character data inside them; end tags that match;
// references only to amp, lt, gt, quot, apos and to character numbers of real characters.
// No document type, so nothing can name a file to read and no entity can expand. Nesting,
// element and attribute counts are capped (RigFile's limits). Everything it accepts the
// framework's parser reads with the structure seen here.
bool isPlainXml (const char* text, size_t size);
} // namespace zuno::brenola::rigtext

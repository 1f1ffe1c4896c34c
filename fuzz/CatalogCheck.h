#pragma once

#include <cstddef>

namespace zuno::brenola
{
// What a start promises for any bytes at all in plugins.xml and scanning.txt, checked on one
// input: the bytes before the first NUL byte are the list, those after it the scan marker (an
// empty part: no such file), in the data folder of the HOME the process runs with (emptied first).
// A list that does not read is set aside whole; a start that finds nothing installed searches
// (nothing is, here), refuses every file the marker names and writes the list; the next start
// reads that list without setting it aside and writes the same bytes again. Gives the promise
// that was broken, or nullptr when none was. The fuzz target runs it on every input it makes,
// the test suite on every file of its corpus (fuzz/corpus-catalog).
const char* checkCatalogBytes (const void* data, size_t size);
} // namespace zuno::brenola

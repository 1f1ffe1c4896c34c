#pragma once

#include <cstddef>

namespace zuno::brenola
{
// What taking a path promises for any bytes at all, against the system's own realpath, on a small
// tree of the check's own (made once a process, in a folder of its own under /dev/shm or the
// temporary folder, and removed at a normal exit): folders, files, links to each, a link that
// leads nowhere, a loop of links, names that are not UTF-8. The bytes are a path from the tree's
// top (or an absolute one). Where the system resolves the path (or, for a path that names a file,
// the folder it is in), takePath gives the same place, the last name as given; where the system
// refuses it, takePath refuses it for the same reason. A folder that is not there yet may be on the
// way to a file (it is made on writing) as long as no ".." follows it. Gives the promise that was
// broken, or nullptr when none was. The fuzz target runs it on every input it makes, the test
// suite on every file of its corpus (fuzz/corpus-path).
const char* checkPathBytes (const void* data, size_t size);
} // namespace zuno::brenola

#pragma once

#include <cstddef>

namespace zuno::brenola
{
// What a start promises for any bytes at all in settings.xml, checked on one input, in the data
// folder of the HOME the process runs with (emptied first): the settings open (a file the
// program cannot use is set aside whole, said, and the settings start empty); the numbers the
// program reads from them read; the stored audio setup the device manager is handed holds no
// more channels than a device has and is taken by it; and the settings, once saved, open again without a word and hold the same values. Gives
// the promise that was broken, or nullptr when none was. The fuzz target runs it on every input
// it makes, the test suite on every file of its corpus (fuzz/corpus-settings).
const char* checkSettingsBytes (const void* data, size_t size);
} // namespace zuno::brenola

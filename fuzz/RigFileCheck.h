#pragma once

#include <cstddef>

namespace zuno::brenola
{
// What the rig file reader promises for any bytes at all, checked on one input: a refusal says
// "NOT A RIG FILE" (with its reason, when it gives one) and leaves the tree alone; a tree it
// accepts has no more levels, nodes, properties, fields and gates than the reader allows, keeps
// only product states that decode, and writes text that reads back to the same text. Gives the promise that was broken, or nullptr when none was.
// The fuzz target runs it on every input it makes, the test suite on every file of the corpus.
const char* checkRigFileBytes (const void* data, size_t size);
} // namespace zuno::brenola

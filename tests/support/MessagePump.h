#pragma once

namespace zuno::brenola::test
{
// Runs what is waiting on the message queue (asynchronous clicks, async updates, posted
// calls), as the message loop would, and returns once the queue is empty.
void pumpMessages();
} // namespace zuno::brenola::test

#include "engine/Announcer.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace zuno::brenola
{
struct Announcer::Listening::Table
{
    struct Entry
    {
        int id;
        std::shared_ptr<std::function<void()>> call;
    };
    std::vector<Entry> entries;
    int nextId = 1;
};

Announcer::Listening& Announcer::Listening::operator= (Listening&& other) noexcept
{
    if (this != &other)
    {
        stop();
        table = std::move (other.table);
        id = std::exchange (other.id, 0);
    }
    return *this;
}

void Announcer::Listening::stop()
{
    if (auto t = table.lock())
    {
        auto& entries = t->entries;
        entries.erase (std::remove_if (entries.begin(), entries.end(), [this] (const auto& e) { return e.id == id; }),
                       entries.end());
    }
    table.reset();
    id = 0;
}

Announcer::Announcer() : table (std::make_shared<Listening::Table>()) {}

Announcer::Listening Announcer::listen (std::function<void()> onChange)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto id = table->nextId++;
    table->entries.push_back ({ id, std::make_shared<std::function<void()>> (std::move (onChange)) });
    return { table, id };
}

void Announcer::announce()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The round walks a copy of the ids: a listener may stop itself or another, or start one.
    std::vector<int> ids;
    ids.reserve (table->entries.size());
    for (const auto& e : table->entries)
        ids.push_back (e.id);
    const auto keep = table; // an announcer deleted by a listener keeps its table to the round's end
    for (const auto id : ids)
    {
        const auto found =
            std::find_if (keep->entries.begin(), keep->entries.end(), [id] (const auto& e) { return e.id == id; });
        if (found == keep->entries.end())
            continue;
        const auto call = found->call; // the listener may stop itself while it runs
        if (*call)
            (*call)();
    }
}
} // namespace zuno::brenola

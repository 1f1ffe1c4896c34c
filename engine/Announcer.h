#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace zuno::brenola
{
// Says that something changed to whoever wants to hear it, on the message thread, so that what
// shows it is refreshed when it moves rather than on a clock. A listener hears for as long as
// the `Listening` it was given lives; either may go first.
class Announcer
{
public:
    class Listening
    {
    public:
        Listening() = default;
        Listening (Listening&&) noexcept = default;
        Listening& operator= (Listening&& other) noexcept;
        ~Listening() { stop(); }

        void stop();

    private:
        friend class Announcer;
        struct Table;
        Listening (std::weak_ptr<Table> t, int n) : table (std::move (t)), id (n) {}
        std::weak_ptr<Table> table;
        int id = 0;
    };

    Announcer();

    [[nodiscard]] Listening listen (std::function<void()> onChange);

    // Calls every listener; a listener that stops (its own or another) during the round is not
    // called after it.
    void announce();

private:
    std::shared_ptr<Listening::Table> table;
};
} // namespace zuno::brenola

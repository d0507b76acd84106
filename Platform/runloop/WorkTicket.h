#pragma once

#include <atomic>
#include <cstdint>

namespace dravel::platform {

// Says which piece of asynchronous work is still wanted. Each start of the work
// takes a ticket with `issue()`, which supersedes every earlier one; a result
// or a later step first asks `isCurrent(ticket)` and is dropped when not.
// `invalidate()` makes every ticket issued so far stale without issuing one.
//
// Issuing and invalidating belong to the owner's thread; `isCurrent` and
// `current` may be asked from any thread (a worker can stop stale work early),
// though the answer only holds on the owner's thread.
class WorkTicket {
public:
    class Ticket {
    public:
        Ticket() = default;
        bool operator==(const Ticket&) const = default;
        // The ticket's place in issue order, for logs and for values that
        // record which piece of work they belong to.
        // 0 for a default-constructed ticket, which is never current.
        std::uint64_t number() const { return number_ / 2; }

    private:
        friend class WorkTicket;
        explicit Ticket(std::uint64_t number) : number_(number) {}
        std::uint64_t number_ = 0;
    };

    WorkTicket() = default;
    WorkTicket(const WorkTicket&) = delete;
    WorkTicket& operator=(const WorkTicket&) = delete;

    // A new current ticket; every earlier one is stale from now on.
    Ticket issue();
    // Every ticket issued so far is stale; the next `issue()` starts afresh.
    void invalidate();
    bool isCurrent(Ticket ticket) const;
    // The latest ticket issued (stale after `invalidate()`).
    Ticket latest() const;

private:
    // Issued tickets hold even numbers from 2 on; the counter holds the
    // latest one, or that number plus one once it is invalidated, so that no
    // ticket matches.
    std::atomic<std::uint64_t> counter_{1};
};

}  // namespace dravel::platform

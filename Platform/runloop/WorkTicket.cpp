#include "Platform/runloop/WorkTicket.h"

namespace dravel::platform {

WorkTicket::Ticket WorkTicket::issue() {
    const std::uint64_t next = (counter_.load(std::memory_order_relaxed) | 1) + 1;
    counter_.store(next, std::memory_order_release);
    return Ticket(next);
}

void WorkTicket::invalidate() { counter_.fetch_or(1, std::memory_order_acq_rel); }

bool WorkTicket::isCurrent(Ticket ticket) const { return ticket.number_ == counter_.load(std::memory_order_acquire); }

WorkTicket::Ticket WorkTicket::latest() const {
    return Ticket(counter_.load(std::memory_order_acquire) & ~std::uint64_t(1));
}

}  // namespace dravel::platform

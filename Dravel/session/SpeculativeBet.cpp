#include "Dravel/session/SpeculativeBet.h"

#include "Dravel/session/ContextBuffer.h"

namespace dravel {

const FocusedInputContext* SpeculativeBet::expected() const {
    if (const auto* a = std::get_if<AwaitingPublish>(&value)) return &a->expected;
    if (const auto* p = std::get_if<Parked>(&value)) return &p->expected;
    return nullptr;
}

bool SpeculativeBet::matches(const FocusedInputSessionIdentity& identity, const FieldTextState& textState) const {
    const FocusedInputContext* e = expected();
    if (!e) return false;
    return identitiesMatch(identity, e->sessionIdentity()) && e->textState() == textState;
}

bool SpeculativeBet::park(const SuggestionResult& result, std::uint64_t workID, const FocusedInputContext& liveContext) {
    const FocusedInputContext* e = expected();
    if (!e) return false;
    if (result.generation != e->generation) return false;
    if (!identitiesMatch(liveContext.sessionIdentity(), e->sessionIdentity())) return false;
    // A running bet hands its expected context over; a parked one keeps it.
    if (auto* awaiting = std::get_if<AwaitingPublish>(&value)) {
        FocusedInputContext keep = std::move(awaiting->expected);
        value = Parked{std::move(keep), result, workID};
    } else {
        value = Parked{*e, result, workID};
    }
    return true;
}

}  // namespace dravel

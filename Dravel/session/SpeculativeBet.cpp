#include "Dravel/session/SpeculativeBet.h"

#include "Dravel/session/ContextBuffer.h"

namespace dravel {

const FocusedInputContext* SpeculativeBet::expected() const {
    if (const auto* a = std::get_if<AwaitingPublish>(&value)) return &a->expected;
    if (const auto* p = std::get_if<Parked>(&value)) return &p->expected;
    return nullptr;
}

bool SpeculativeBet::matches(const FocusedInputSessionIdentity& identity, std::string_view signature) const {
    const FocusedInputContext* e = expected();
    if (!e) return false;
    return identitiesMatch(identity, e->sessionIdentity()) && e->signature() == signature;
}

bool SpeculativeBet::park(const SuggestionResult& result, std::uint64_t workID, const FocusedInputContext& liveContext) {
    const FocusedInputContext* e = expected();
    if (!e) return false;
    if (result.generation != e->generation) return false;
    if (!identitiesMatch(liveContext.sessionIdentity(), e->sessionIdentity())) return false;
    FocusedInputContext keep = *e;
    value = Parked{std::move(keep), result, workID};
    return true;
}

}  // namespace dravel

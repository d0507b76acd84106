#include "Dravel/context/VisualContextSessionPhase.h"

namespace dravel {

namespace {

// The session of a case, or null for settling and idle.
template <typename Case>
const VisualContextSession* sessionOf(const Case& phase) {
    if constexpr (requires { phase.session; })
        return &phase.session;
    else
        return nullptr;
}

}  // namespace

std::optional<VisualContextSession> VisualContextSessionPhase::session() const {
    const VisualContextSession* session = std::visit([](const auto& phase) { return sessionOf(phase); }, value_);
    if (!session) return std::nullopt;
    return *session;
}

std::optional<FocusedInputSessionIdentity> VisualContextSessionPhase::surface() const {
    if (const auto* settling = std::get_if<Settling>(&value_)) return settling->surface;
    if (auto current = session()) return current->surface;
    return std::nullopt;
}

VisualContextStatus VisualContextSessionPhase::status() const {
    struct Mapping {
        VisualContextStatus operator()(const Settling&) const { return VisualContextStatus::idle(); }
        VisualContextStatus operator()(const Idle&) const { return VisualContextStatus::idle(); }
        VisualContextStatus operator()(const Capturing& phase) const {
            return phase.stage == CaptureStage::capturingScreen ? VisualContextStatus::capturing()
                                                                : VisualContextStatus::extractingText();
        }
        VisualContextStatus operator()(const Ready&) const { return VisualContextStatus::ready(); }
        VisualContextStatus operator()(const BlockedOnPermission& phase) const {
            return VisualContextStatus::unavailable(phase.reason);
        }
        VisualContextStatus operator()(const Unavailable& phase) const {
            return VisualContextStatus::unavailable(phase.reason);
        }
        VisualContextStatus operator()(const Failed& phase) const { return VisualContextStatus::failed(phase.reason); }
    };
    return std::visit(Mapping{}, value_);
}

std::optional<std::string> VisualContextSessionPhase::latestExcerptText() const {
    if (const auto* ready = std::get_if<Ready>(&value_)) return ready->excerpt.text;
    return std::nullopt;
}

const VisualContextSession* VisualContextSessionPhase::sessionWithID(const platform::Uuid& sessionID) const {
    const VisualContextSession* session = std::visit([](const auto& phase) { return sessionOf(phase); }, value_);
    return session && session->id == sessionID ? session : nullptr;
}

bool VisualContextSessionPhase::replace(const platform::Uuid& sessionID, auto makeCase) {
    const VisualContextSession* session = sessionWithID(sessionID);
    if (!session) return false;
    Value next = makeCase(*session);  // built before the old case (and its session) goes
    value_ = std::move(next);
    return true;
}

bool VisualContextSessionPhase::markCapturing(CaptureStage stage, const platform::Uuid& sessionID) {
    if (is<Ready>()) return false;
    return replace(sessionID, [&](const VisualContextSession& session) { return Capturing{session, stage}; });
}

bool VisualContextSessionPhase::markBlockedOnPermission(std::string reason, const platform::Uuid& sessionID) {
    return replace(sessionID, [&](const VisualContextSession& session) {
        return BlockedOnPermission{session, std::move(reason)};
    });
}

bool VisualContextSessionPhase::markUnavailable(std::string reason, const platform::Uuid& sessionID) {
    return replace(sessionID, [&](const VisualContextSession& session) {
        return Unavailable{session, std::move(reason)};
    });
}

bool VisualContextSessionPhase::markFailed(std::string reason, const platform::Uuid& sessionID) {
    return replace(sessionID, [&](const VisualContextSession& session) { return Failed{session, std::move(reason)}; });
}

bool VisualContextSessionPhase::markReady(VisualContextExcerpt excerpt, platform::MonotonicTime capturedAt,
                                          const platform::Uuid& sessionID) {
    return replace(sessionID, [&](const VisualContextSession& session) {
        return Ready{session, std::move(excerpt), capturedAt};
    });
}

void VisualContextSessionPhase::refreshSurface(const FocusedInputSessionIdentity& identity,
                                               std::string_view excerptText, const platform::Uuid& sessionID) {
    auto* ready = std::get_if<Ready>(&value_);
    if (!ready || ready->session.id != sessionID || ready->excerpt.text != excerptText) return;
    if (!surfacesAreCompatible(identity, ready->session.surface)) return;
    ready->session.surface = ready->session.surface.fillingMissingFields(identity);
}

}  // namespace dravel

#pragma once

// The one phase of the screen-context session: settling after a focus
// change, blocked on the permission, capturing, ready with an excerpt,
// unavailable, failed, or idle. Its queries give the status and excerpt the
// application reports; its transitions act only on the session they name.

#include "Dravel/context/ContextInterfaces.h"
#include "Dravel/context/VisualContextSession.h"
#include "Platform/runloop/Clock.h"

#include <optional>
#include <string>
#include <variant>

namespace dravel {

class VisualContextSessionPhase {
public:
    enum class CaptureStage { capturingScreen, extractingText };

    struct Settling {
        FocusedInputIdentity field;
        FocusedInputSessionIdentity surface;
        friend bool operator==(const Settling&, const Settling&) = default;
    };
    struct BlockedOnPermission {
        VisualContextSession session;
        std::string reason;
        friend bool operator==(const BlockedOnPermission&, const BlockedOnPermission&) = default;
    };
    struct Capturing {
        VisualContextSession session;
        CaptureStage stage = CaptureStage::capturingScreen;
        friend bool operator==(const Capturing&, const Capturing&) = default;
    };
    struct Ready {
        VisualContextSession session;
        VisualContextExcerpt excerpt;
        platform::MonotonicTime capturedAt;  // when the capture that produced it started
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    struct Unavailable {
        VisualContextSession session;
        std::string reason;
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    struct Failed {
        VisualContextSession session;
        std::string reason;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    using Value = std::variant<Settling, BlockedOnPermission, Capturing, Ready, Unavailable, Failed, Idle>;

    VisualContextSessionPhase() = default;  // idle
    VisualContextSessionPhase(Value value) : value_(std::move(value)) {}

    const Value& value() const { return value_; }
    template <typename Case>
    bool is() const {
        return std::holds_alternative<Case>(value_);
    }

    // The session of the five session cases; none while settling or idle.
    std::optional<VisualContextSession> session() const;
    // The settling surface, or the session's surface.
    std::optional<FocusedInputSessionIdentity> surface() const;
    VisualContextStatus status() const;
    // The excerpt's text while ready.
    std::optional<std::string> latestExcerptText() const;

    // Each transition acts only when the phase's session has the given id,
    // and returns whether it replaced the phase. A ready phase stays ready
    // through `markCapturing`, so a refresh does not hide its excerpt.
    bool markCapturing(CaptureStage stage, const platform::Uuid& sessionID);
    bool markBlockedOnPermission(std::string reason, const platform::Uuid& sessionID);
    bool markUnavailable(std::string reason, const platform::Uuid& sessionID);
    bool markFailed(std::string reason, const platform::Uuid& sessionID);
    bool markReady(VisualContextExcerpt excerpt, platform::MonotonicTime capturedAt, const platform::Uuid& sessionID);

    // While ready with this session and excerpt text, fills in what the
    // session's surface lacks from a compatible identity.
    void refreshSurface(const FocusedInputSessionIdentity& identity, std::string_view excerptText,
                        const platform::Uuid& sessionID);

    friend bool operator==(const VisualContextSessionPhase&, const VisualContextSessionPhase&) = default;

private:
    // The phase's session when its id is the given one.
    const VisualContextSession* sessionWithID(const platform::Uuid& sessionID) const;
    bool replace(const platform::Uuid& sessionID, auto makeCase);

    Value value_ = Idle{};
};

}  // namespace dravel

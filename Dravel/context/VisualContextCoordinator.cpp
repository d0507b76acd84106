#include "Dravel/context/VisualContextCoordinator.h"

#include "Dravel/base/RepeatedMessageFilter.h"

#include "Dravel/context/OCRTextHygiene.h"
#include "Dravel/context/VisualContextExcerptStability.h"
#include "Platform/foundation/Text.h"

#include <cmath>

namespace dravel {

using Stage = VisualContextSessionPhase::CaptureStage;

void VisualContextCoordinator::Tasks::cancelAll() {
    settle.cancel();
    if (capture) capture->cancel();
    capture.reset();
    refresh.cancel();
    expiry.cancel();
}

VisualContextCoordinator::VisualContextCoordinator(Dependencies d)
    : generator_(d.generator),
      screenRecordingPermissionProvider_(std::move(d.screenRecordingPermissionProvider)),
      runLoop_(d.runLoop),
      clock_(d.clock),
      refreshInterval_(d.refreshInterval),
      excerptLifetime_(d.excerptLifetime),
      logger_(std::move(d.logger)),
      configuration_(d.configuration),
      reportedErrors_(std::make_unique<RepeatedMessageFilter>()) {}

VisualContextCoordinator::~VisualContextCoordinator() {
    // A capture in flight ends without reaching this object.
    if (tasks_.capture) tasks_.capture->cancel();
}

// ---- Driving -----------------------------------------------------------------

void VisualContextCoordinator::update(const FocusedInputSnapshot& input,
                                      const VisualContextConfiguration& configuration) {
    if (input.isSecure) {
        stop();
        return;
    }
    if (configuration != configuration_) {
        stop();
        configuration_ = configuration;
    }
    const FocusedInputSessionIdentity surface = input.sessionIdentity();
    if (const auto current = phase_.surface(); current && !surfacesAreCompatible(*current, surface)) stop();

    const FocusedInputIdentity field = identity(input);
    const std::optional<VisualContextSession> session = phase_.session();
    const bool blocked = phase_.is<VisualContextSessionPhase::BlockedOnPermission>();
    const bool granted = screenRecordingPermissionProvider_ && screenRecordingPermissionProvider_();
    const auto* settling = std::get_if<VisualContextSessionPhase::Settling>(&phase_.value());

    if (session && session->field == field) {
        if (!(blocked && granted)) return;
    } else if (settling && settling->field == field) {
        return;
    }
    stop();
    beginSettling(input);
}

void VisualContextCoordinator::stop() {
    tasks_.cancelAll();
    phase_ = VisualContextSessionPhase();
    report();
}

std::optional<std::string> VisualContextCoordinator::excerptText(const FocusedInputContext& context) {
    expireIfNeeded();
    const auto* ready = std::get_if<VisualContextSessionPhase::Ready>(&phase_.value());
    if (!ready) return std::nullopt;
    if (context.sessionIdentity() != ready->session.surface) return std::nullopt;
    if (context.elementIdentifier != ready->session.field.elementIdentifier ||
        context.focusChangeSequence != ready->session.field.focusChangeSequence)
        return std::nullopt;
    return ready->excerpt.text;
}

// ---- A session -----------------------------------------------------------------

void VisualContextCoordinator::beginSettling(const FocusedInputSnapshot& snapshot) {
    phase_ = VisualContextSessionPhase(VisualContextSessionPhase::Settling{identity(snapshot), snapshot.sessionIdentity()});
    tasks_.settle = runLoop_.postAfter(kSettleDelay, lifetime_, [this, snapshot] {
        tasks_.settle.detach();
        launchSession(snapshot);
    });
}

void VisualContextCoordinator::launchSession(const FocusedInputSnapshot& snapshot) {
    logger_.debug("Starting visual context session for element " + snapshot.elementIdentifier);
    const bool granted = screenRecordingPermissionProvider_ && screenRecordingPermissionProvider_();
    const VisualContextSession session{platform::Uuid::random(), identity(snapshot), snapshot.sessionIdentity()};
    if (granted) {
        phase_ = VisualContextSessionPhase(VisualContextSessionPhase::Capturing{session, Stage::capturingScreen});
    } else {
        phase_ = VisualContextSessionPhase(
            VisualContextSessionPhase::BlockedOnPermission{session, std::string(kPermissionRequiredReason)});
    }
    report();
    if (!granted) return;

    if (!refreshContextProvider) {
        startCapture(snapshot, session);
        return;
    }
    const std::optional<FocusedInputSnapshot> fresh = refreshContextProvider();
    // The re-read may have ended or replaced this session.
    if (!phaseHasSession(session.id)) return;
    const auto context = revalidatedSnapshot(fresh, session.field, session.surface);
    if (!context) {
        stop();
        return;
    }
    startCapture(*context, session);
}

std::optional<FocusedInputSnapshot> VisualContextCoordinator::revalidatedSnapshot(
    const std::optional<FocusedInputSnapshot>& fresh, const FocusedInputIdentity& field,
    const FocusedInputSessionIdentity& surface) const {
    if (!screenRecordingPermissionProvider_ || !screenRecordingPermissionProvider_()) return std::nullopt;
    if (!fresh) return std::nullopt;
    if (identity(*fresh) != field) return std::nullopt;
    if (!surfacesAreCompatible(fresh->sessionIdentity(), surface)) return std::nullopt;
    if (fresh->isSecure) return std::nullopt;
    return fresh;
}

// ---- Capturing -----------------------------------------------------------------

void VisualContextCoordinator::startCapture(const FocusedInputSnapshot& context, const VisualContextSession& session) {
    const platform::MonotonicTime capturedAt = clock_.now();
    platform::CancellationToken cancellation;
    tasks_.capture = cancellation;
    runLoop_.post(lifetime_, [this, context, session, capturedAt, cancellation] {
        if (cancellation.isCancelled()) return;
        capture(context, session, capturedAt, cancellation);
    });
}

void VisualContextCoordinator::capture(const FocusedInputSnapshot& context, const VisualContextSession& session,
                                       platform::MonotonicTime capturedAt,
                                       const platform::CancellationToken& cancellation) {
    ++runningCaptures_;
    const platform::LifetimeHandle alive = lifetime_;
    const platform::Uuid sessionID = session.id;
    generator_.generateContext(
        context, configuration_,
        [this, alive, sessionID](const VisualContextStatus& status) {
            if (alive) handleGeneratorStatus(status, sessionID);
        },
        cancellation,
        [this, alive, context, session, capturedAt, cancellation](
            std::expected<VisualContextExcerpt, ScreenshotContextGenerationError> result) {
            if (!alive) return;
            finishCapture(context, session, capturedAt, cancellation, std::move(result));
        });
}

void VisualContextCoordinator::finishCapture(const FocusedInputSnapshot& context, const VisualContextSession& session,
                                             platform::MonotonicTime capturedAt,
                                             const platform::CancellationToken& cancellation,
                                             std::expected<VisualContextExcerpt, ScreenshotContextGenerationError> result) {
    --runningCaptures_;
    if (cancellation.isCancelled()) {
        if (!result && result.error().kind == ScreenshotContextGenerationError::Kind::cancelled)
            logger_.debug("Visual context generation cancelled");
        return;
    }

    if (result) {
        std::vector<std::string> fieldTexts{context.precedingText + context.trailingText};
        if (refreshContextProvider) {
            const std::optional<FocusedInputSnapshot> fresh = refreshContextProvider();
            if (!phaseHasSession(session.id) || cancellation.isCancelled()) return;
            const auto current = revalidatedSnapshot(fresh, identity(context), context.sessionIdentity());
            if (!current) {
                stop();
                return;
            }
            fieldTexts.push_back(current->precedingText + current->trailingText);
        }
        reportedErrors_->clear();
        applyExcerpt(*result, session, identity(context), capturedAt, fieldTexts);
        phase_.refreshSurface(context.sessionIdentity(), result->text, session.id);
    } else {
        const ScreenshotContextGenerationError& error = result.error();
        using Kind = ScreenshotContextGenerationError::Kind;
        if (error.kind == Kind::cancelled) {
            logger_.debug("Visual context generation cancelled");
            return;
        }
        // A condition that lasts (too little text on screen, no permission,
        // a window that cannot be captured) is said once, at info, not at
        // every refresh; a failure is a warning, also once until it changes.
        const std::string line = "Visual context generation error: " + error.description();
        if (reportedErrors_->passes(line)) {
            if (error.kind == Kind::failed) logger_.warning(line);
            else logger_.info(line);
        }
        bool changed = false;
        switch (error.kind) {
            case Kind::permissionMissing: changed = phase_.markBlockedOnPermission(error.message, session.id); break;
            case Kind::unavailable: changed = phase_.markUnavailable(error.message, session.id); break;
            case Kind::failed: changed = phase_.markFailed(error.message, session.id); break;
            case Kind::cancelled: break;
        }
        publishState(changed);
    }

    if (!cancellation.isCancelled() && phaseHasSession(session.id)) {
        tasks_.capture.reset();
        scheduleRefresh(session);
    }
}

void VisualContextCoordinator::handleGeneratorStatus(const VisualContextStatus& status, const platform::Uuid& sessionID) {
    bool changed = false;
    if (status.kind == VisualContextStatus::Kind::capturing) {
        changed = phase_.markCapturing(Stage::capturingScreen, sessionID);
    } else if (status.kind == VisualContextStatus::Kind::extractingText) {
        changed = phase_.markCapturing(Stage::extractingText, sessionID);
    }
    publishState(changed);
}

void VisualContextCoordinator::applyExcerpt(const VisualContextExcerpt& excerpt, const VisualContextSession& session,
                                            const FocusedInputIdentity& field, platform::MonotonicTime capturedAt,
                                            const std::vector<std::string>& fieldTexts) {
    const std::optional<VisualContextSession> current = phase_.session();
    if (!current || current->id != session.id || current->field != field) return;
    if (isOlderThanLifetime(capturedAt)) {
        publishState(phase_.markUnavailable(std::string(kExpiredBeforeRecognitionReason), session.id));
        return;
    }

    std::string stored = excerpt.text;
    bool inject = true;
    bool unchanged = false;
    if (const auto* ready = std::get_if<VisualContextSessionPhase::Ready>(&phase_.value())) {
        const std::string old = ready->excerpt.text;
        if (!VisualContextExcerptStability::isMeaningfulChange(old, excerpt.text, kStabilityOperationBudget)) {
            stored = old;
            if (excerpt.text != old)
                logger_.debug("Visual context refresh kept the current excerpt; only OCR jitter changed");
        }
        if (stored == old) {
            inject = false;
            unchanged = true;
        } else {
            inject = OCRTextHygiene::hasNovelLine(stored, old, fieldTexts);
        }
    }

    if (!phase_.markReady(VisualContextExcerpt{stored}, capturedAt, session.id)) return;
    scheduleExpiry(session, capturedAt);
    logger_.debug("Visual context ready: " + std::to_string(platform::text::graphemeCount(stored)) + " chars");
    report();
    if (inject) {
        if (onInjectedContextReady) onInjectedContextReady(field);
    } else if (!unchanged) {
        logger_.debug("Visual context changed only by the field's own text or OCR noise; not navigation");
    }
}

// ---- Timers and reports --------------------------------------------------------

void VisualContextCoordinator::publishState(bool changed) {
    if (!changed) return;
    if (!phase_.is<VisualContextSessionPhase::Ready>()) tasks_.expiry.cancel();
    report();
}

void VisualContextCoordinator::scheduleRefresh(const VisualContextSession& session) {
    if (!refreshContextProvider) return;
    const platform::Uuid sessionID = session.id;
    tasks_.refresh = runLoop_.postAfter(refreshInterval_, lifetime_, [this, sessionID] {
        if (!phaseHasSession(sessionID)) return;
        const std::optional<FocusedInputSnapshot> fresh =
            refreshContextProvider ? refreshContextProvider() : std::nullopt;
        const std::optional<VisualContextSession> current = phase_.session();
        if (!current || current->id != sessionID) return;
        const auto context = revalidatedSnapshot(fresh, current->field, current->surface);
        if (!context) {
            stop();
            return;
        }
        startCapture(*context, *current);
    });
}

void VisualContextCoordinator::scheduleExpiry(const VisualContextSession& session, platform::MonotonicTime capturedAt) {
    tasks_.expiry.cancel();
    const platform::Duration delay = std::max(platform::Duration(0), excerptLifetime_ - (clock_.now() - capturedAt));
    const platform::Uuid sessionID = session.id;
    tasks_.expiry = runLoop_.postAfter(delay, lifetime_, [this, sessionID, capturedAt] {
        const auto* ready = std::get_if<VisualContextSessionPhase::Ready>(&phase_.value());
        if (!ready || ready->session.id != sessionID || ready->capturedAt != capturedAt) return;
        expireIfNeeded();
    });
}

void VisualContextCoordinator::expireIfNeeded() {
    const auto* ready = std::get_if<VisualContextSessionPhase::Ready>(&phase_.value());
    if (!ready || !isOlderThanLifetime(ready->capturedAt)) return;
    const platform::Uuid sessionID = ready->session.id;
    publishState(phase_.markUnavailable(std::string(kExpiredReason), sessionID));
}

void VisualContextCoordinator::report() {
    if (onStateChange) onStateChange(phase_.status(), phase_.latestExcerptText());
}

bool VisualContextCoordinator::phaseHasSession(const platform::Uuid& sessionID) const {
    const std::optional<VisualContextSession> session = phase_.session();
    return session && session->id == sessionID;
}

bool VisualContextCoordinator::isOlderThanLifetime(platform::MonotonicTime capturedAt) const {
    return clock_.now() - capturedAt >= excerptLifetime_;
}

}  // namespace dravel

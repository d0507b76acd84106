#include "Dravel/writing/capture/InlineCommandCoordinator.h"

namespace dravel {

InlineCommandCoordinator::InlineCommandCoordinator(EmojiPickerController& emoji, MacroController& macro,
                                                   InlineCommandInputIntercepting& inputMonitor)
    : emoji_(emoji), macro_(macro), inputMonitor_(inputMonitor) {}

InlineCommandCoordinator::~InlineCommandCoordinator() { lifetime_.invalidate(); }

void InlineCommandCoordinator::start() {
    const platform::LifetimeHandle alive = lifetime_.handle();
    auto refresh = [this, alive] {
        if (alive.isAlive()) refreshAcceptKeyNeed();
    };
    emoji_.onCaptureStateChanged = refresh;
    macro_.onCaptureStateChanged = refresh;
    inputMonitor_.inlineCommandKeyDecider = [this, alive](const InputMonitorKeyEvent& event) {
        if (!alive.isAlive()) return InputMonitorAcceptTapDecision::notHandled;
        return decideAcceptTapKey(event);
    };
    emoji_.start();
    macro_.start();
}

bool InlineCommandCoordinator::handle(const CapturedInputEvent& event) {
    const bool macroClaimed = macro_.handle(event);
    const bool emojiClaimed = emoji_.handle(event);
    refreshAcceptKeyNeed();
    return macroClaimed || emojiClaimed;
}

void InlineCommandCoordinator::refreshAcceptKeyNeed() {
    inputMonitor_.setInlineCommandAcceptKeyNeeded(emoji_.isCapturing() || macro_.isCapturing());
}

InputMonitorAcceptTapDecision InlineCommandCoordinator::decideAcceptTapKey(const InputMonitorKeyEvent& event) {
    if (const auto& pending = macro_.pendingDecision(); pending && pending->keyCode == event.keyCode) {
        const bool consume = pending->consume;
        macro_.clearPendingDecision();
        return consume ? InputMonitorAcceptTapDecision::consume : InputMonitorAcceptTapDecision::passThrough;
    }
    if (const auto& pending = emoji_.pendingDecision(); pending && pending->keyCode == event.keyCode) {
        const bool consume = pending->consume;
        emoji_.clearPendingDecision();
        return consume ? InputMonitorAcceptTapDecision::consume : InputMonitorAcceptTapDecision::passThrough;
    }
    return InputMonitorAcceptTapDecision::notHandled;
}

void InlineCommandCoordinator::stop() {
    emoji_.stop();
    emoji_.cancellables().clear();
    macro_.stop();
    macro_.cancellables().clear();
    inputMonitor_.inlineCommandKeyDecider = nullptr;
    refreshAcceptKeyNeed();
}

}  // namespace dravel

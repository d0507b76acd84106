#include "Dravel/suggestion/AcceptKeyHold.h"

#include <chrono>

namespace dravel {

namespace {

using Window = PostExhaustionAcceptanceState::Window;
constexpr auto kPostExhaustionWindow = std::chrono::milliseconds(800);

}  // namespace

AcceptKeyHold::AcceptKeyHold(platform::RunLoop& runLoop, SuggestionInputMonitoring& inputMonitor)
    : runLoop_(runLoop), inputMonitor_(inputMonitor) {}

AcceptKeyHold::~AcceptKeyHold() { lifetime_.invalidate(); }

void AcceptKeyHold::arm(std::function<void()> expired) {
    state_.window = Window::armed;
    const std::uint64_t generation = ++state_.backstopGeneration;
    inputMonitor_.setSuggestionAcceptKeyNeeded(true);
    expiryTimer_ = runLoop_.postAfter(
        kPostExhaustionWindow, lifetime_, [this, generation, expired = std::move(expired)] {
            if (state_.backstopGeneration != generation) return;
            if (expired) expired();
        });
}

std::vector<HeldAcceptPress> AcceptKeyHold::close(bool overlayVisible) {
    if (state_.window == Window::closed) return {};
    if (!overlayVisible) inputMonitor_.setSuggestionAcceptKeyNeeded(false);
    state_.window = Window::closed;
    state_.backstopGeneration += 1;
    return takeHeld();
}

std::vector<HeldAcceptPress> AcceptKeyHold::overlayVisibilityChanged(bool visible) {
    if (visible) {
        inputMonitor_.setSuggestionAcceptKeyNeeded(true);
        return {};
    }
    inputMonitor_.setSuggestionAcceptKeyNeeded(false);
    state_.window = Window::closed;
    state_.backstopGeneration += 1;
    return takeHeld();
}

bool AcceptKeyHold::hold(const std::string& keyLabel, const CapturedInputEvent* event) {
    if (state_.window == Window::closed) return false;
    state_.window = Window::armedWithQueuedAccept;
    // Kept so that the key reaches the host should no suggestion take it.
    if (event)
        held_.push_back(HeldAcceptPress{keyLabel, event->keyCode, event->characters,
                                        static_cast<std::uint64_t>(event->flags)});
    return true;
}

AcceptKeyHold::Taken AcceptKeyHold::takeForFollowUp() {
    Taken taken;
    taken.acceptWasQueued = state_.window == Window::armedWithQueuedAccept;
    state_.backstopGeneration += 1;
    state_.window = Window::closed;
    taken.presses = takeHeld();
    return taken;
}

void AcceptKeyHold::repost(const std::vector<HeldAcceptPress>& presses) const {
    if (!reposter_) return;
    for (const HeldAcceptPress& press : presses) reposter_->repostAcceptKey(press);
}

std::vector<HeldAcceptPress> AcceptKeyHold::takeHeld() {
    std::vector<HeldAcceptPress> presses = std::move(held_);
    held_.clear();
    return presses;
}

}  // namespace dravel

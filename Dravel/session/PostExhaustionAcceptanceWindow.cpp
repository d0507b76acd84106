#include "Dravel/session/PostExhaustionAcceptanceWindow.h"

namespace dravel {

PostExhaustionAcceptanceWindow::PostExhaustionAcceptanceWindow(platform::RunLoop& runLoop,
                                                               SuggestionInputMonitoring& inputMonitor)
    : runLoop_(runLoop), inputMonitor_(inputMonitor) {}

PostExhaustionAcceptanceWindow::~PostExhaustionAcceptanceWindow() { lifetime_.invalidate(); }

void PostExhaustionAcceptanceWindow::arm(std::function<void()> expired) {
    state_.window = PostExhaustionAcceptanceState::Window::armed;
    const std::uint64_t generation = ++state_.backstopGeneration;
    inputMonitor_.setSuggestionAcceptKeyNeeded(true);
    backstop_ = runLoop_.postAfter(kBackstopDelay, lifetime_, [this, generation, expired = std::move(expired)] {
        if (state_.backstopGeneration != generation) return;
        if (expired) expired();
    });
}

void PostExhaustionAcceptanceWindow::close(bool overlayVisible) {
    if (state_.window == PostExhaustionAcceptanceState::Window::closed) return;
    if (!overlayVisible) inputMonitor_.setSuggestionAcceptKeyNeeded(false);
    state_.window = PostExhaustionAcceptanceState::Window::closed;
    state_.backstopGeneration += 1;
}

void PostExhaustionAcceptanceWindow::overlayVisibilityChanged(bool visible) {
    inputMonitor_.setSuggestionAcceptKeyNeeded(visible);
    if (visible) return;
    state_.window = PostExhaustionAcceptanceState::Window::closed;
    state_.backstopGeneration += 1;
}

}  // namespace dravel

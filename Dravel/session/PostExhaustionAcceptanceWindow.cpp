#include "Dravel/session/PostExhaustionAcceptanceWindow.h"

namespace dravel {

using Window = PostExhaustionAcceptanceState::Window;

namespace {
// A burst of presses beyond this is one intent; the rest is not replayed.
constexpr std::size_t kMaximumHeldPresses = 8;
}  // namespace

PostExhaustionAcceptanceWindow::PostExhaustionAcceptanceWindow(platform::RunLoop& mainLoop,
                                                               AcceptKeyReposting& reposter, StageLog stageLog)
    : loop_(mainLoop), reposter_(reposter), stageLog_(std::move(stageLog)) {}

void PostExhaustionAcceptanceWindow::log(std::string_view stage, std::string_view message) const {
    if (stageLog_) stageLog_(stage, message);
}

void PostExhaustionAcceptanceWindow::arm() {
    // Presses held by a window that is re-armed before it closed stay held
    // for the new window.
    state_.window = held_.empty() ? Window::armed : Window::armedWithQueuedAccept;
    state_.backstopGeneration += 1;
    const std::uint64_t carried = state_.backstopGeneration;
    backstop_ = loop_.postAfter(kBackstopDelay, lifetime_, [this, carried] {
        if (carried != state_.backstopGeneration || state_.window == Window::closed) return;
        closeAdvancingGeneration();
    });
}

AcceptPressDisposition PostExhaustionAcceptanceWindow::handleAcceptPressWithoutSuggestion(HeldAcceptPress press) {
    if (state_.window == Window::closed) return {false, std::string(kPassThroughReason)};
    state_.window = Window::armedWithQueuedAccept;
    const std::string trigger = press.triggerLabel;
    if (held_.size() < kMaximumHeldPresses) held_.push_back(std::move(press));
    log(trigger + "-held-for-regen", "Held a rapid " + trigger +
                                         " during post-acceptance regeneration; "
                                         "the next continuation will accept its first word.");
    return {true, {}};
}

void PostExhaustionAcceptanceWindow::flush(const std::function<bool()>& acceptNextChunk) {
    const bool queued = state_.window == Window::armedWithQueuedAccept;
    state_.window = Window::closed;
    backstop_.cancel();
    std::vector<HeldAcceptPress> presses = std::move(held_);
    held_.clear();
    if (!queued) return;
    const bool accepted = acceptNextChunk && acceptNextChunk();
    if (accepted) return;
    log("flush-queued-accept-failed",
        "Flushed a queued post-exhaustion Tab, but the follow-up acceptance returned false.");
    // The follow-up did not take the press: hand the keys to the host.
    for (const HeldAcceptPress& press : presses) reposter_.repostAcceptKey(press);
}

void PostExhaustionAcceptanceWindow::close() {
    if (state_.window == Window::closed) return;
    closeAdvancingGeneration();
}

void PostExhaustionAcceptanceWindow::overlayHidden() {
    state_.backstopGeneration += 1;
    state_.window = Window::closed;
    backstop_.cancel();
    releaseHeldPresses();
}

void PostExhaustionAcceptanceWindow::closeAdvancingGeneration() {
    state_.backstopGeneration += 1;
    state_.window = Window::closed;
    backstop_.cancel();
    releaseHeldPresses();
}

void PostExhaustionAcceptanceWindow::releaseHeldPresses() {
    if (held_.empty()) return;
    std::vector<HeldAcceptPress> presses = std::move(held_);
    held_.clear();
    log("held-accept-released",
        "Passed a held accept key on to the host because no follow-up suggestion consumed it.");
    for (const HeldAcceptPress& press : presses) reposter_.repostAcceptKey(press);
}

}  // namespace dravel

#pragma once

// The accept key kept for a moment after the last chunk of a suggestion was
// accepted: the post-exhaustion window (armed, then closed by its backstop,
// by an edit, by the overlay hiding or by the follow-up suggestion), the
// presses it holds while a follow-up is generated, and their repost to the
// host when nothing takes them. Also tells the input monitor whether the
// accept key must be watched. Main thread.

#include "Dravel/input/HeldAcceptPress.h"
#include "Dravel/input/InputEvents.h"
#include "Dravel/input/InputMonitor.h"
#include "Dravel/session/PostExhaustionAcceptanceWindow.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dravel {

class AcceptKeyHold {
public:
    AcceptKeyHold(platform::RunLoop& runLoop, SuggestionInputMonitoring& inputMonitor);
    ~AcceptKeyHold();
    AcceptKeyHold(const AcceptKeyHold&) = delete;
    AcceptKeyHold& operator=(const AcceptKeyHold&) = delete;

    void setReposter(AcceptKeyReposting* reposter) { reposter_ = reposter; }
    const PostExhaustionAcceptanceState& state() const { return state_; }
    const std::vector<HeldAcceptPress>& heldPresses() const { return held_; }
    bool isOpen() const { return state_.window != PostExhaustionAcceptanceState::Window::closed; }

    // Opens the window; `expired` runs when its backstop passes with the
    // window still the same.
    void arm(std::function<void()> expired);
    // Closes the window; returns the presses it held, to be released.
    std::vector<HeldAcceptPress> close(bool overlayVisible);
    // The overlay showed or hid; a hidden overlay closes the window and
    // returns the presses it held.
    std::vector<HeldAcceptPress> overlayVisibilityChanged(bool visible);
    // Keeps an accept press while the window is open (false when it is
    // closed: the key goes to the host).
    bool hold(const std::string& keyLabel, const CapturedInputEvent* event);

    // Closes the window for the follow-up suggestion: whether an accept was
    // queued, and the presses held.
    struct Taken {
        bool acceptWasQueued = false;
        std::vector<HeldAcceptPress> presses;
    };
    Taken takeForFollowUp();
    // Passes presses on to the host.
    void repost(const std::vector<HeldAcceptPress>& presses) const;

private:
    std::vector<HeldAcceptPress> takeHeld();

    platform::RunLoop& runLoop_;
    SuggestionInputMonitoring& inputMonitor_;
    AcceptKeyReposting* reposter_ = nullptr;
    PostExhaustionAcceptanceState state_;
    std::vector<HeldAcceptPress> held_;
    platform::TimerHandle expiryTimer_;
    // Last, so that it ends before the members its callbacks touch.
    platform::Lifetime lifetime_;
};

}  // namespace dravel

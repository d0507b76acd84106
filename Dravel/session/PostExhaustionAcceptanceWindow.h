#pragma once

// Keeps the accept key captured for a moment after the last chunk of a
// suggestion was accepted (the post-exhaustion window): armed, then closed by
// its backstop, by an edit, by the overlay hiding or by the follow-up
// suggestion. An accept key takes only the ghost text on screen, so a press
// in this moment finds nothing and goes to the host; the window only tells
// the input monitor whether the accept key must be watched. Main thread.

#include "Dravel/input/InputMonitor.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace dravel {

struct PostExhaustionAcceptanceState {
    enum class Window { closed, armed };
    std::uint64_t backstopGeneration = 0;
    Window window = Window::closed;
    friend bool operator==(const PostExhaustionAcceptanceState&, const PostExhaustionAcceptanceState&) = default;
};

class PostExhaustionAcceptanceWindow {
public:
    static constexpr std::chrono::milliseconds kBackstopDelay{800};

    PostExhaustionAcceptanceWindow(platform::RunLoop& runLoop, SuggestionInputMonitoring& inputMonitor);
    ~PostExhaustionAcceptanceWindow();
    PostExhaustionAcceptanceWindow(const PostExhaustionAcceptanceWindow&) = delete;
    PostExhaustionAcceptanceWindow& operator=(const PostExhaustionAcceptanceWindow&) = delete;

    const PostExhaustionAcceptanceState& state() const { return state_; }
    bool isOpen() const { return state_.window != PostExhaustionAcceptanceState::Window::closed; }

    // Opens the window; `expired` runs when its backstop passes with the
    // window still the same.
    void arm(std::function<void()> expired);
    // Closes the window; with nothing on screen the accept key is no longer
    // watched.
    void close(bool overlayVisible);
    // The overlay showed or hid; a hidden overlay closes the window.
    void overlayVisibilityChanged(bool visible);

private:
    platform::RunLoop& runLoop_;
    SuggestionInputMonitoring& inputMonitor_;
    PostExhaustionAcceptanceState state_;
    platform::TimerHandle backstop_;
    // Last, so that it ends before the members its callbacks touch.
    platform::Lifetime lifetime_;
};

}  // namespace dravel

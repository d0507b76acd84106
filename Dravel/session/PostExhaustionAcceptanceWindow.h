#pragma once

// Keeps the accept key captured for a moment after the last chunk of a
// suggestion was accepted, so that a quick further press is applied to the
// follow-up suggestion instead of reaching the host. A press held this way is
// never lost: when the window closes and no new suggestion took it, the key
// is posted again to the host.

#include "Dravel/input/HeldAcceptPress.h"
#include "Platform/runloop/RunLoop.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

struct PostExhaustionAcceptanceState {
    enum class Window { closed, armed, armedWithQueuedAccept };
    std::uint64_t backstopGeneration = 0;
    Window window = Window::closed;
    friend bool operator==(const PostExhaustionAcceptanceState&, const PostExhaustionAcceptanceState&) = default;
};

struct AcceptPressDisposition {
    bool consumed = false;
    std::string reason;  // why the key passes through, when it does
};

class PostExhaustionAcceptanceWindow {
public:
    static constexpr std::chrono::milliseconds kBackstopDelay{800};
    static constexpr std::string_view kPassThroughReason = "Key passed through because no valid suggestion was ready.";

    // stage, message
    using StageLog = std::function<void(std::string_view, std::string_view)>;

    PostExhaustionAcceptanceWindow(platform::RunLoop& mainLoop, AcceptKeyReposting& reposter, StageLog stageLog = {});
    PostExhaustionAcceptanceWindow(const PostExhaustionAcceptanceWindow&) = delete;
    PostExhaustionAcceptanceWindow& operator=(const PostExhaustionAcceptanceWindow&) = delete;

    const PostExhaustionAcceptanceState& state() const { return state_; }
    // While the window is open the accept key is consumed even when no
    // suggestion is visible.
    bool capturesAcceptKey() const { return state_.window != PostExhaustionAcceptanceState::Window::closed; }
    const std::vector<HeldAcceptPress>& heldPresses() const { return held_; }

    // The last chunk was accepted (and the text is eligible for a new
    // prediction), or a correction was inserted. Schedules the backstop.
    void arm();
    // An accept press while no suggestion is ready: held when the window is
    // open, passed through otherwise.
    AcceptPressDisposition handleAcceptPressWithoutSuggestion(HeldAcceptPress press);
    // A new suggestion is presented. With a queued press, performs one
    // ordinary acceptance through `acceptNextChunk`; when that fails the held
    // key is posted again.
    void flush(const std::function<bool()>& acceptNextChunk);
    // An explicit close (text-changing, navigation, shortcut or dismissal key).
    void close();
    // The overlay became hidden.
    void overlayHidden();

private:
    void closeAdvancingGeneration();
    void releaseHeldPresses();
    void log(std::string_view stage, std::string_view message) const;

    platform::RunLoop& loop_;
    AcceptKeyReposting& reposter_;
    StageLog stageLog_;
    PostExhaustionAcceptanceState state_;
    std::vector<HeldAcceptPress> held_;
    platform::TimerHandle backstop_;
    platform::Lifetime lifetime_;  // last: ends before the state its timer touches
};

}  // namespace dravel

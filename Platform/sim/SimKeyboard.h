#pragma once

#include "Platform/events/Events.h"
#include "Platform/runloop/Clock.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::sim {

class SimDesktop;
class SimPasteboard;
class SimInputSources;

// The simulated keyboard and mouse with the event taps of the session.
// A key-down goes through the installed, enabled taps whose mask holds its
// type, head to tail; an active tap that swallows it ends the road. What
// passes reaches the focused element of the frontmost application, which
// types, deletes, moves the caret or pastes. Posted events travel the same
// road (a post from inside a tap callback is delivered after the current
// event). A callback that takes longer than `tapTimeout` on the clock is
// disabled and told so with a "disabled by time-out" event.
class SimKeyboard final : public platform::EventSystem {
public:
    SimKeyboard(SimDesktop& desktop, SimPasteboard* pasteboard = nullptr, SimInputSources* inputSources = nullptr);
    ~SimKeyboard() override;
    SimKeyboard(const SimKeyboard&) = delete;
    SimKeyboard& operator=(const SimKeyboard&) = delete;

    // ---- The user's hands
    // Key-down then key-up; returns whether the key-down reached the host.
    bool press(std::uint16_t keyCode, std::string_view text = {}, platform::EventFlags flags = 0);
    bool keyDown(std::uint16_t keyCode, std::string_view text = {}, platform::EventFlags flags = 0,
                 bool autorepeat = false);
    void keyUp(std::uint16_t keyCode, std::string_view text = {}, platform::EventFlags flags = 0);
    // Types every character as its own key press (key code 0).
    void typeText(std::string_view text);
    void click(platform::Point location, bool rightButton = false);
    // Posts an event as another process would (its identifier in the event).
    void postFromProcess(std::int32_t processIdentifier, const platform::Event& event);

    // ---- Test controls
    // The system disables the tap as it does on user input, and tells it.
    void disableTapByUserInput(platform::EventTapPort port);
    platform::Duration tapTimeout = std::chrono::seconds(1);
    // Recorded in the events this process posts.
    std::int32_t ownProcessIdentifier;
    // Every key-down that reached a host, in order.
    const std::vector<platform::Event>& deliveredKeyDowns() const { return delivered_; }
    void clearDelivered() { delivered_.clear(); }
    // Called for each event that reached a host (any type).
    std::function<void(const platform::Event&)> onDelivered;
    std::size_t installedTapCount() const;
    // Events posted by this process, in order.
    const std::vector<platform::Event>& postedEvents() const { return posted_; }
    void clearPosted() { posted_.clear(); }
    // Modifier keys the user holds down: new keyboard events pick them up,
    // as events created from the session state do.
    platform::EventFlags heldModifierFlags = 0;
    // Fails the next `n` event creations.
    int failEventCreations = 0;
    // The keys a tap was last told it may swallow (every key passes the
    // simulated taps whatever the list says).
    std::vector<platform::InterceptedKey> interceptedKeys(platform::EventTapPort port) const;

    // ---- EventSystem
    std::optional<platform::EventTapPort> tapCreate(platform::EventTapLocation location,
                                                    platform::EventTapPlacement placement,
                                                    platform::EventTapOptions options, std::uint64_t eventsOfInterest,
                                                    platform::EventTapCallBack callback, void* userInfo) override;
    std::optional<platform::RunLoopSourceRef> createRunLoopSource(platform::EventTapPort port) override;
    void addSourceToMainRunLoop(platform::RunLoopSourceRef source) override;
    void removeSourceFromMainRunLoop(platform::RunLoopSourceRef source) override;
    void tapEnable(platform::EventTapPort port, bool enable) override;
    bool tapIsEnabled(platform::EventTapPort port) const override;
    void invalidate(platform::EventTapPort port) override;
    void tapSetInterceptedKeys(platform::EventTapPort port, std::vector<platform::InterceptedKey> keys) override;
    std::optional<platform::EventSource> createSource(platform::EventSourceStateID state) override;
    std::optional<platform::Event> createKeyboardEvent(const platform::EventSource* source, std::uint16_t keyCode,
                                                       bool keyDown) override;
    void post(platform::EventTapLocation location, const platform::Event& event) override;
    // Delete removes a whole character (grapheme cluster) here.
    std::size_t deleteKeyPressCount(std::string_view text) const override;

private:
    struct Tap {
        std::uint64_t id;
        platform::EventTapOptions options;
        std::uint64_t mask;
        platform::EventTapCallBack callback;
        void* userInfo;
        bool enabled = false;
        bool sourceAdded = false;
        bool valid = true;
        std::vector<platform::InterceptedKey> keys;
    };
    Tap* find(std::uint64_t id);
    const Tap* find(std::uint64_t id) const;
    void dispatch(platform::Event event);
    void route(platform::Event& event);
    void deliver(const platform::Event& event);
    void applyKeyDown(const platform::Event& event);
    // Where Home, End, Up or Down (`keyCode`) moves a caret at `caret` in
    // `value` (UTF-16 offsets; `utf8` is the same text).
    static long lineMove(const std::u16string& value, const std::string& utf8, long caret, std::uint16_t keyCode);

    SimDesktop& desktop_;
    SimPasteboard* pasteboard_;
    SimInputSources* inputSources_;
    std::vector<Tap> taps_;  // head to tail
    std::uint64_t nextId_ = 1;
    bool dispatching_ = false;
    std::deque<platform::Event> queue_;
    std::vector<platform::Event> delivered_;
    std::vector<platform::Event> posted_;
};

}  // namespace dravel::sim

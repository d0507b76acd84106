#pragma once

// Event taps and synthetic keys on an X11 session.
//
// Listen-only taps see every key and button of every application, from
// XInput 2 raw events on the root window, in the order the server saw them.
// Applications get their keys before any tap could hold them back, so an
// active tap takes only the keys it was told it may swallow
// (`tapSetInterceptedKeys`), grabbed while the tap is enabled and has keys:
// its callback decides, and a key it passes goes to the window it was typed
// in while one it swallows is dropped. The keyboard never waits for that
// answer: `X11KeyGate` keeps the keys typed after a grabbed press until the
// callback has answered (or a while has passed without an answer, when the
// taps hear they were disabled by the time-out) and then lets them follow in
// order. Without an enabled active tap with keys, nothing is grabbed.
//
// Posted keyboard events are typed through XTest (key codes through the key
// table, text through `X11SyntheticKeys`), behind the keys the gate keeps;
// those posted while a tap decides go out with its answer. When their keys
// come back from the XTest device they reach the taps as the event that was
// posted (its user data, this process's identifier), once per posted event;
// keys from the XTest device that this program did not post are the user's.
// A Delete key posted is a BackSpace, which removes what Pango's rule says
// (`deleteKeyPressCount`). Main thread.

#include "Platform/events/Events.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/screens/ScreenPixelSpace.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11KeyGate.h"
#include "Platform/x11/X11KeyboardState.h"
#include "Platform/x11/X11SyntheticKeys.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace dravel::platform::x11 {

class X11EventSystem final : public EventSystem {
public:
    // `pixelSpace`: the screens' points against root pixels, asked at each
    // click (none: the points are the pixels).
    X11EventSystem(X11Connection& connection, X11KeyboardState& keyboard, RunLoop& runLoop,
                   std::function<ScreenPixelSpace()> pixelSpace,
                   std::int32_t processIdentifier);
    ~X11EventSystem() override;
    X11EventSystem(const X11EventSystem&) = delete;
    X11EventSystem& operator=(const X11EventSystem&) = delete;

    // False when the server lacks XInput 2.1 or XTest: no tap can be made.
    bool ready() const { return ready_; }
    // The keys grabbed now (X key code, core modifiers).
    std::set<X11KeyGrabs::Key> grabbedKeys() const;
    X11SyntheticKeys& syntheticKeys() { return synthetic_; }
    // Called on the gate's thread once its connection to the display ends.
    void setDisplayLostAlarm(std::function<void()> alarm) {
        if (gate_) gate_->setLostAlarm(std::move(alarm));
    }
    // Grabbed presses given up since the start: keys typed after them had
    // reached the window first.
    std::uint64_t overtakenPresses() const { return gate_ ? gate_->overtakenCount() : 0; }
    // Whether the keys typed after a grabbed press are kept now, until the
    // taps answer for it.
    bool isKeepingKeys() const { return gate_ && gate_->isKeeping(); }
    // Hands the taps every key and button event the server has sent so far.
    void sync();

    std::optional<EventTapPort> tapCreate(EventTapLocation location, EventTapPlacement placement,
                                          EventTapOptions options, std::uint64_t eventsOfInterest,
                                          EventTapCallBack callback, void* userInfo) override;
    std::optional<RunLoopSourceRef> createRunLoopSource(EventTapPort port) override;
    void addSourceToMainRunLoop(RunLoopSourceRef source) override;
    void removeSourceFromMainRunLoop(RunLoopSourceRef source) override;
    void tapEnable(EventTapPort port, bool enable) override;
    bool tapIsEnabled(EventTapPort port) const override;
    void invalidate(EventTapPort port) override;
    void tapSetInterceptedKeys(EventTapPort port, std::vector<InterceptedKey> keys) override;
    bool deliverPendingEvents() override;
    std::optional<EventSource> createSource(EventSourceStateID state) override;
    std::optional<Event> createKeyboardEvent(const EventSource* source, std::uint16_t keyCode, bool keyDown) override;
    void post(EventTapLocation location, const Event& event) override;
    // By Pango's rule (`PangoBackspaceRule`), as GTK's fields delete.
    std::size_t deleteKeyPressCount(std::string_view text) const override;

private:
    struct Tap {
        std::uint64_t id;
        EventTapOptions options;
        std::uint64_t mask;
        EventTapCallBack callback;
        void* userInfo;
        bool enabled = true;
        bool sourceAdded = false;
        std::vector<InterceptedKey> keys;
    };
    // A posted event whose keys have not all come back yet.
    struct Echo {
        std::uint64_t id;
        Event event;
        bool delivered = false;
        MonotonicTime postedAt;
    };

    Tap* find(std::uint64_t id);
    const Tap* find(std::uint64_t id) const;
    void handle(const xcb_generic_event_t& event);
    // What the gate passed on since the last turn, in order.
    // Routes what the gate has taken in; whether a grabbed press was among it.
    bool takeInput();
    void rawKey(const X11KeyGate::Input& input);
    void rawButton(std::uint32_t button, bool press, std::uint16_t modifierState);
    void grabbedKeyPress(const X11KeyGate::Input& input);
    // The active taps that take key-downs hear that the press went on
    // without their answer.
    void tapsTimedOut();
    // Whether this connection made the window (its id is in our range).
    bool createdHere(xcb_window_t window) const;
    Event keyEvent(EventType type, std::uint8_t keycode, std::uint16_t modifierState, std::uint32_t group,
                   bool autorepeat);
    void keyboardChanged();
    // Runs the taps of `options` that take `event`'s type; false when an
    // active one swallowed it.
    bool route(Event& event, EventTapOptions options);
    void updateGrabs();
    // The strokes that type a posted event, marked as its echo.
    X11SyntheticKeys::Outputs strokesFor(const Event& event, std::uint64_t echo);

    X11Connection& connection_;
    X11KeyboardState& keyboard_;
    RunLoop& runLoop_;
    std::function<ScreenPixelSpace()> pixelSpace_;
    std::int32_t processIdentifier_;
    // Before the synthetic keys, whose last strokes go through it.
    std::unique_ptr<X11KeyGate> gate_;
    X11SyntheticKeys synthetic_;
    bool ready_ = false;
    std::uint64_t handler_ = 0;
    Subscription keyboardChanges_;
    std::vector<Tap> taps_;  // head to tail
    std::uint64_t nextId_ = 1;
    std::deque<Echo> echoes_;
    std::uint64_t nextEcho_ = 1;
    // Posts made while a grabbed key is being decided go out with the answer.
    bool deciding_ = false;
    // The taps are being run (events are not handed over again meanwhile).
    bool routing_ = false;
    X11SyntheticKeys::Outputs deferred_;
    // Grabs another client held at the time are tried again, less often the
    // longer it holds them.
    TimerHandle grabRetry_;
    Duration grabRetryDelay_;
    // Last, so that it ends before the members its callbacks touch.
    Lifetime lifetime_;
};

}  // namespace dravel::platform::x11

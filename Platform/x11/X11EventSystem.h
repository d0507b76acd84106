#pragma once

// Event taps and synthetic keys on an X11 session.
//
// Listen-only taps see every key and button of every application, from
// XInput 2 raw events on the root window, as they reach this program's
// connection on the main run loop. Applications get their keys before any
// tap could hold them back, so an active tap takes only the keys it was told
// it may swallow (`tapSetInterceptedKeys`), through a synchronous passive
// grab on the root window held while the tap is enabled and has keys: its
// callback decides, and a key it passes is replayed to the focused window
// while one it swallows is dropped. Without an enabled active tap with keys,
// nothing is grabbed.
//
// Posted keyboard events are typed through XTest (key codes through the key
// table, text through `X11SyntheticKeys`). When their keys come back from
// the XTest device they reach the taps as the event that was posted (its
// user data, this process's identifier), once per posted event; keys from
// the XTest device that this program did not post are the user's. A
// Delete key posted is a BackSpace, which removes what Pango's rule says
// (`deleteKeyPressCount`). Main thread.

#include "Platform/events/Events.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/screens/ScreenPixelSpace.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11KeyGrabs.h"
#include "Platform/x11/X11KeyboardState.h"
#include "Platform/x11/X11SyntheticKeys.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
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

    // False when the server lacks XInput 2.2 or XTest: no tap can be made.
    bool ready() const { return ready_; }
    // The keys grabbed now (X key code, core modifiers).
    const std::set<X11KeyGrabs::Key>& grabbedKeys() const { return grabs_.held(); }
    X11SyntheticKeys& syntheticKeys() { return synthetic_; }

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
        Event event;
        std::deque<X11SyntheticKeys::Stroke> strokes;
        bool delivered = false;
        MonotonicTime postedAt;
    };
    // A key press seen raw, waiting for the grabbed event it may become.
    struct RawPress {
        std::uint8_t keycode;
        bool autorepeat;
        std::optional<Event> own;  // the posted event it belongs to
    };

    Tap* find(std::uint64_t id);
    const Tap* find(std::uint64_t id) const;
    void setUpInput();
    void handle(const xcb_generic_event_t& event);
    void rawKey(std::uint8_t keycode, bool press, std::uint16_t sourceId, bool autorepeat);
    void rawButton(std::uint32_t button, bool press);
    void grabbedKeyPress(const xcb_key_press_event_t& event);
    // Whether this connection made the window (its id is in our range).
    bool createdHere(xcb_window_t window) const;
    // The posted event a key from the XTest device belongs to, if any.
    std::optional<Event> claimEcho(std::uint8_t keycode, bool press, bool& firstOfEvent);
    Event keyEvent(EventType type, std::uint8_t keycode, std::uint16_t modifierState, bool autorepeat);
    // Runs the taps of `options` that take `event`'s type; false when an
    // active one swallowed it.
    bool route(Event& event, EventTapOptions options);
    void updateGrabs();
    void send(const Event& event);

    X11Connection& connection_;
    X11KeyboardState& keyboard_;
    RunLoop& runLoop_;
    std::function<ScreenPixelSpace()> pixelSpace_;
    std::int32_t processIdentifier_;
    X11KeyGrabs grabs_;
    X11SyntheticKeys synthetic_;
    bool ready_ = false;
    std::uint8_t xinputOpcode_ = 0;
    std::vector<std::uint16_t> xtestDevices_;
    std::uint64_t handler_ = 0;
    std::vector<Tap> taps_;  // head to tail
    std::uint64_t nextId_ = 1;
    std::deque<Echo> echoes_;
    std::deque<RawPress> rawPresses_;
    // Posts made while a grabbed key is being decided wait for the decision.
    bool deciding_ = false;
    std::vector<Event> deferred_;
    // Grabs another client held at the time are tried again, less often the
    // longer it holds them.
    TimerHandle grabRetry_;
    Duration grabRetryDelay_;
    // Last, so that it ends before the members its callbacks touch.
    Lifetime lifetime_;
};

}  // namespace dravel::platform::x11

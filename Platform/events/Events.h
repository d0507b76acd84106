#pragma once

#include "Platform/foundation/Geometry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform {

// Event flags as Quartz delivers them (64-bit; all bits kept).
using EventFlags = std::uint64_t;
inline constexpr EventFlags kEventFlagMaskAlphaShift = 0x10000;   // Caps Lock
inline constexpr EventFlags kEventFlagMaskShift = 0x20000;
inline constexpr EventFlags kEventFlagMaskControl = 0x40000;
inline constexpr EventFlags kEventFlagMaskAlternate = 0x80000;   // Option
inline constexpr EventFlags kEventFlagMaskCommand = 0x100000;
inline constexpr EventFlags kEventFlagMaskHelp = 0x400000;
inline constexpr EventFlags kEventFlagMaskSecondaryFn = 0x800000;
inline constexpr EventFlags kEventFlagMaskNumericPad = 0x200000;

enum class EventType : std::uint32_t {
    null = 0,
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

// The bit of an event type in an event-of-interest mask.
constexpr std::uint64_t eventMaskBit(EventType type) {
    auto raw = static_cast<std::uint32_t>(type);
    return raw < 64 ? (std::uint64_t{1} << raw) : 0;
}

// Integer fields of an event.
enum class EventField : std::uint32_t {
    keyboardEventAutorepeat = 8,
    keyboardEventKeycode = 9,
    eventSourceUnixProcessID = 41,
    eventSourceUserData = 42,
    // Not 0 on a key-down an active tap decides when keys struck after it
    // already reached the application: a desktop whose taps cannot hold the
    // keyboard back let them through (a burst, a program late to run). The
    // application's text then shows more than it did when the key went
    // down; whatever the tap answers lands before those keys all the same
    // (they are taken back and typed again after it).
    keyboardEventLaterKeysDelivered = 1000,
};

enum class EventTapLocation { hid, session, annotatedSession };
enum class EventTapPlacement { headInsert, tailAppend };
enum class EventTapOptions { defaultTap, listenOnly };
enum class EventSourceStateID { privateState, combinedSessionState, hidSystemState };

// Local-event filter during the suppression interval after a posted event.
using EventFilterMask = std::uint32_t;
inline constexpr EventFilterMask kEventFilterMaskPermitLocalMouseEvents = 0x1;
inline constexpr EventFilterMask kEventFilterMaskPermitLocalKeyboardEvents = 0x2;
inline constexpr EventFilterMask kEventFilterMaskPermitSystemDefinedEvents = 0x4;
enum class EventSuppressionState { suppressionInterval, remoteMouseDrag };

// One event. A value: copying it copies every field. The Unicode string of a
// keyboard event holds UTF-16 units (short strings stay inline).
class Event {
public:
    Event() = default;
    Event(EventType type, EventFlags flags) : type_(type), flags_(flags) {}

    EventType type() const { return type_; }
    void setType(EventType type) { type_ = type; }
    EventFlags flags() const { return flags_; }
    void setFlags(EventFlags flags) { flags_ = flags; }
    Point location() const { return location_; }
    void setLocation(Point p) { location_ = p; }

    std::int64_t integerValueField(EventField field) const { return fields_[slot(field)]; }
    void setIntegerValueField(EventField field, std::int64_t value) { fields_[slot(field)] = value; }

    // The length in UTF-16 units (the call with no buffer), and the units.
    std::size_t keyboardUnicodeStringLength() const { return unicode_.size(); }
    const std::u16string& keyboardUnicodeString() const { return unicode_; }
    void keyboardSetUnicodeString(std::u16string_view units) { unicode_.assign(units); }

    // The event source's local-event filter, when the event came from one.
    std::optional<EventFilterMask> sourceSuppressionFilter;

private:
    static std::size_t slot(EventField field) {
        switch (field) {
            case EventField::keyboardEventAutorepeat: return 0;
            case EventField::keyboardEventKeycode: return 1;
            case EventField::eventSourceUnixProcessID: return 2;
            case EventField::eventSourceUserData: return 3;
            case EventField::keyboardEventLaterKeysDelivered: return 4;
        }
        return 0;
    }
    EventType type_ = EventType::null;
    EventFlags flags_ = 0;
    Point location_{};
    std::array<std::int64_t, 5> fields_{};
    std::u16string unicode_;
};

// The callback of a tap: return true to let the event pass (possibly
// changed), false to swallow it. A listen-only tap's answer is ignored.
using EventTapCallBack = bool (*)(EventType type, Event& event, void* userInfo);

// A tap's port and its run-loop source are opaque handles; 0 is never valid.
struct EventTapPort {
    std::uint64_t id = 0;
    friend bool operator==(EventTapPort, EventTapPort) = default;
};
struct RunLoopSourceRef {
    std::uint64_t id = 0;
    friend bool operator==(RunLoopSourceRef, RunLoopSourceRef) = default;
};

struct EventSource {
    EventSourceStateID state = EventSourceStateID::combinedSessionState;
    std::optional<EventFilterMask> suppressionIntervalFilter;
    void setLocalEventsFilterDuringSuppressionState(EventFilterMask filter, EventSuppressionState state) {
        if (state == EventSuppressionState::suppressionInterval) suppressionIntervalFilter = filter;
    }
};

// A key (a virtual key code) with exactly these modifier flags (Command,
// Shift, Option, Control; others are ignored) that an active tap may swallow.
struct InterceptedKey {
    std::uint16_t keyCode = 0;
    EventFlags modifiers = 0;
    friend bool operator==(const InterceptedKey&, const InterceptedKey&) = default;
};

// Event taps and synthetic events. All calls belong to the main thread; tap
// callbacks run there, from the main run loop.
class EventSystem {
public:
    virtual ~EventSystem() = default;

    // Fails (no value) when the process may not tap events.
    virtual std::optional<EventTapPort> tapCreate(EventTapLocation location, EventTapPlacement placement,
                                                  EventTapOptions options, std::uint64_t eventsOfInterest,
                                                  EventTapCallBack callback, void* userInfo) = 0;
    virtual std::optional<RunLoopSourceRef> createRunLoopSource(EventTapPort port) = 0;
    // Adds or removes a tap's source on the main run loop (common modes).
    virtual void addSourceToMainRunLoop(RunLoopSourceRef source) = 0;
    virtual void removeSourceFromMainRunLoop(RunLoopSourceRef source) = 0;
    virtual void tapEnable(EventTapPort port, bool enable) = 0;
    virtual bool tapIsEnabled(EventTapPort port) const = 0;
    virtual void invalidate(EventTapPort port) = 0;
    // The keys an active tap may swallow. A desktop whose applications get
    // the keys before any tap (X11) takes only these from them, and only
    // while the tap is enabled and the list is not empty; the simulated
    // desktop routes every key through its taps and ignores the list.
    virtual void tapSetInterceptedKeys(EventTapPort port, std::vector<InterceptedKey> keys) {
        (void)port;
        (void)keys;
    }
    // Hands the taps at once the events that have already happened and not
    // reached them yet, so that what the program reads of an application
    // next is never ahead of the keys it has seen. A desktop that runs its
    // taps as the events happen (the simulated one) has none waiting; one
    // whose events travel to the program on a way of their own (X11) hands
    // over those that have come in. Inside a tap's callback it does nothing.
    // The answer: whether a key an active tap decides was among them.
    virtual bool deliverPendingEvents() { return false; }

    virtual std::optional<EventSource> createSource(EventSourceStateID state) = 0;
    // A keyboard event with this key code, from the source or from none.
    virtual std::optional<Event> createKeyboardEvent(const EventSource* source, std::uint16_t keyCode,
                                                     bool keyDown) = 0;
    // Posts an event: it passes the taps after the location and then reaches
    // the focused application.
    virtual void post(EventTapLocation location, const Event& event) = 0;
    // How many presses of the Delete key (key code 51) remove `text` when it
    // stands just before the caret of the focused application: one press per
    // character as that desktop's text fields count them.
    virtual std::size_t deleteKeyPressCount(std::string_view text) const = 0;
};

}  // namespace dravel::platform

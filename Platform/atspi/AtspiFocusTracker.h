#pragma once

#include "Platform/atspi/AtspiTextView.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiEvent AtspiEvent;
typedef struct _AtspiEventListener AtspiEventListener;

namespace dravel::platform {

// Follows the desktop's keyboard focus through AT-SPI's events, never by
// walking the tree on a poll: the element that last gained the focused
// state holds the focus until it loses it. For a focused text element it
// keeps an `AtspiTextView` current from the element's own events.
//
// Events are queued as they arrive (libatspi may deliver them in the middle
// of a request) and applied by `update`, which the owner calls before it
// answers anything.
class AtspiFocusTracker {
public:
    using ActivityHandler = std::function<void(std::string_view busName)>;
    using EventHandler = std::function<void(const AtspiEvent& event)>;

    // `onActivity` learns of every application that sends an event;
    // `onEvent` sees every event as it is applied, those of `extraEvents`
    // (kinds the tracker itself does not follow) too.
    explicit AtspiFocusTracker(ActivityHandler onActivity, EventHandler onEvent = {},
                               std::vector<const char*> extraEvents = {});
    ~AtspiFocusTracker();
    AtspiFocusTracker(const AtspiFocusTracker&) = delete;
    AtspiFocusTracker& operator=(const AtspiFocusTracker&) = delete;

    // Dispatches what has arrived and applies it.
    void update();

    // The focused element (a borrowed reference), or null.
    AtspiAccessible* focused() const { return focused_; }
    // What is cached of the focused element's text, when it has text.
    AtspiTextView* view() { return view_.get(); }
    // The role of an element as `AtspiRoleMapping` reads it.
    static AtspiRoleMapping roleOf(AtspiAccessible* object);

private:
    static void receive(AtspiEvent* event, void* self);
    void apply(const AtspiEvent& event);
    void focus(AtspiAccessible* object);
    // Once, at the start: the element that already holds the focus.
    void discover();

    ActivityHandler onActivity_;
    EventHandler onEvent_;
    std::vector<const char*> eventTypes_;
    AtspiEventListener* listener_ = nullptr;
    std::vector<AtspiEvent*> pending_;
    AtspiAccessible* focused_ = nullptr;
    std::unique_ptr<AtspiTextView> view_;
    bool discovered_ = false;
};

}  // namespace dravel::platform

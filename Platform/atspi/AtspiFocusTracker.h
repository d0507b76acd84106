#pragma once

#include "Platform/atspi/AtspiGeometry.h"
#include "Platform/atspi/AtspiTextView.h"
#include "Platform/runloop/Clock.h"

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
// keeps an `AtspiTextView` current from the element's own events. A window
// that becomes active without telling which of its elements holds the focus
// (GTK 4 gives the focus to a new window's field before it publishes it) is
// searched for it once, an update later, unless a focus event of its
// application came meanwhile. A focused container with a focused part (an
// office document's root pane and its paragraph) gives the focus to the
// part, whichever of them tells first. An editor's popup that takes the
// focused state in a window that is not the active one (its completion list)
// leaves the focus with the editor, whose keys the popup does not take.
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
    // `clock` bounds the searches of the tree for the focus in time.
    explicit AtspiFocusTracker(Clock& clock, ActivityHandler onActivity, EventHandler onEvent = {},
                               std::vector<const char*> extraEvents = {});
    ~AtspiFocusTracker();
    AtspiFocusTracker(const AtspiFocusTracker&) = delete;
    AtspiFocusTracker& operator=(const AtspiFocusTracker&) = delete;

    // Dispatches what has arrived and applies it.
    void update();
    // Tells, for a newly focused text element, how its application's
    // toolkit departs from the protocol in its events (none does, unless
    // this says otherwise).
    void setToolkitOf(std::function<AtspiToolkitGeometry(AtspiAccessible*)> toolkitOf) {
        toolkitOf_ = std::move(toolkitOf);
    }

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
    // Whether the focused element, still focused, stands inside `container`:
    // a container that tells of its focus after the part of it that holds
    // the focus (LibreOffice's root pane after its document's paragraph)
    // leaves the focus where it is.
    bool holdsFocusWithin(AtspiAccessible* container) const;
    // Whether `editor`, an editable element, keeps the keyboard while
    // `object` takes the focused state: an item of a list of the same
    // application in a window that is not the active one (its popup) while
    // the editor's window is.
    static bool keepsKeyboard(AtspiAccessible* editor, AtspiAccessible* object);
    // Once, at the start: the element that already holds the focus.
    void discover();
    // The focused element of the application of a window that became active
    // and said nothing of its focus.
    void searchActivated();

    Clock& clock_;
    ActivityHandler onActivity_;
    EventHandler onEvent_;
    std::function<AtspiToolkitGeometry(AtspiAccessible*)> toolkitOf_;
    std::vector<const char*> eventTypes_;
    AtspiEventListener* listener_ = nullptr;
    std::vector<AtspiEvent*> pending_;
    AtspiAccessible* focused_ = nullptr;
    std::unique_ptr<AtspiTextView> view_;
    // The element that lost the focus last, until another gains it (a
    // reference held).
    AtspiAccessible* left_ = nullptr;
    bool discovered_ = false;
    // A window that became active (a reference held), and whether an update
    // has passed since without a focus event of its application.
    AtspiAccessible* activated_ = nullptr;
    bool activationWaited_ = false;
    int activationSearches_ = 0;
};

}  // namespace dravel::platform

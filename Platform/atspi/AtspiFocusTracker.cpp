#include "Platform/atspi/AtspiFocusTracker.h"

#include "Platform/atspi/AtspiConnection.h"
#include "Platform/atspi/AtspiElementRegistry.h"
#include "Platform/atspi/AtspiObjects.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace dravel::platform {

namespace {

// Not "object:state-changed:defunct": libatspi raises it itself whenever
// the last reference to an object goes, and the copy of the event a listener
// receives holds a new one, so releasing that copy would raise it again.
// A defunct element is recognised by its state when it is asked for.
constexpr const char* kEventTypes[] = {
    "object:state-changed:focused", "object:state-changed:active",   "object:text-changed",
    "object:text-caret-moved",      "object:text-selection-changed", "object:bounds-changed",
    "object:visible-data-changed",
};

// A tree walk that finds the focus reads at most this many elements, and
// for at most this long: an application that is busy (an office suite
// opening its document) answers each request slowly, and its focus event,
// which ends the search, has to be heard meanwhile.
constexpr int kDiscoveryBudget = 2000;
constexpr Duration kSearchTime = std::chrono::milliseconds(150);
// The one walk of the whole desktop at the start may take longer.
constexpr Duration kDiscoveryTime = std::chrono::seconds(1);
// Searches of a newly active window that finds no focus, at most.
constexpr int kActivationSearches = 5;
// Ancestors of the focused element looked at for a container that says it
// is focused too, at most.
constexpr int kMostContainerDepth = 16;
// How long the registry has to answer each goodbye at the end.
constexpr int kGoodbyeMilliseconds = 250;

using atspi::hasState;

// What a search may still spend: elements and time.
struct SearchBudget {
    Clock& clock;
    MonotonicTime deadline;
    int elements = kDiscoveryBudget;
    SearchBudget(Clock& c, Duration time) : clock(c), deadline(c.now() + time) {}
    bool spend() { return --elements >= 0 && clock.now() < deadline; }
    bool left() const { return elements > 0 && clock.now() < deadline; }
};

AtspiAccessible* findFocused(AtspiAccessible* object, SearchBudget& budget);

// The focused element below `object`, which is focused itself: a container
// focused with a part of it (LibreOffice's root pane and its document's
// paragraph) gives the focus to the part. A text element holds it.
AtspiAccessible* innermostFocused(AtspiAccessible* object, SearchBudget& budget) {
    if (!atspi::isText(object)) {
        GError* error = nullptr;
        const int count = atspi_accessible_get_child_count(object, &error);
        if (error) g_error_free(error);
        for (int i = 0; i < count && budget.left(); ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
            if (!child) continue;
            AtspiAccessible* inner = hasState(child, ATSPI_STATE_SHOWING) ? findFocused(child, budget) : nullptr;
            g_object_unref(child);
            if (inner) return inner;
        }
    }
    return static_cast<AtspiAccessible*>(g_object_ref(object));
}

// The focused element below `object`: children on screen first, then those
// only marked visible (GTK 4 marks nothing below its windows as showing),
// never the hidden ones.
AtspiAccessible* findFocused(AtspiAccessible* object, SearchBudget& budget) {
    if (!object || !budget.spend()) return nullptr;
    if (hasState(object, ATSPI_STATE_FOCUSED)) return innermostFocused(object, budget);
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(object, &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    std::vector<AtspiAccessible*> visibleOnly;
    AtspiAccessible* found = nullptr;
    for (int i = 0; i < count && budget.left() && !found; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
        if (!child) continue;
        if (hasState(child, ATSPI_STATE_SHOWING)) {
            found = findFocused(child, budget);
        } else if (hasState(child, ATSPI_STATE_VISIBLE)) {
            visibleOnly.push_back(static_cast<AtspiAccessible*>(g_object_ref(child)));
        }
        g_object_unref(child);
    }
    for (AtspiAccessible* child : visibleOnly) {
        if (!found && budget.left()) found = findFocused(child, budget);
        g_object_unref(child);
    }
    return found;
}

// Whether `object` stands in a window of its application that is not the
// active one, so that the keyboard does not reach it: the completion list
// an editor opens below its caret, which takes the focused state while the
// keys still go to the editor's view.
bool inInactiveWindow(AtspiAccessible* object) {
    constexpr int kMaxDepth = 64;
    AtspiAccessible* current = static_cast<AtspiAccessible*>(g_object_ref(object));
    for (int depth = 0; current && depth < kMaxDepth; ++depth) {
        AtspiAccessible* parent = atspi_accessible_get_parent(current, nullptr);
        if (!parent) break;
        if (atspi_accessible_get_role(parent, nullptr) == ATSPI_ROLE_APPLICATION) {
            const bool inactive = !hasState(current, ATSPI_STATE_ACTIVE);
            g_object_unref(parent);
            g_object_unref(current);
            return inactive;
        }
        g_object_unref(current);
        current = parent;
    }
    if (current) g_object_unref(current);
    return false;
}

}  // namespace

AtspiFocusTracker::AtspiFocusTracker(Clock& clock, ActivityHandler onActivity, EventHandler onEvent,
                                     std::vector<const char*> extraEvents)
    : clock_(clock),
      onActivity_(std::move(onActivity)),
      onEvent_(std::move(onEvent)),
      eventTypes_(std::begin(kEventTypes), std::end(kEventTypes)) {
    // Each kind once: a kind registered twice would be delivered twice.
    for (const char* type : extraEvents)
        if (std::none_of(eventTypes_.begin(), eventTypes_.end(),
                         [&](const char* t) { return std::strcmp(t, type) == 0; }))
            eventTypes_.push_back(type);
    if (!AtspiConnection::open()) return;
    listener_ = atspi_event_listener_new(&AtspiFocusTracker::receive, this, nullptr);
    for (const char* type : eventTypes_) atspi_event_listener_register(listener_, type, nullptr);
}

AtspiFocusTracker::~AtspiFocusTracker() {
    if (listener_) {
        // Without its session the registry is gone, and libatspi would wait
        // for it to come back for ever; no event is dispatched any more.
        if (!AtspiConnection::isAbandoned()) {
            atspi_set_timeout(kGoodbyeMilliseconds, -1);
            for (const char* type : eventTypes_) atspi_event_listener_deregister(listener_, type, nullptr);
        }
        g_object_unref(listener_);
    }
    for (AtspiEvent* event : pending_) g_boxed_free(ATSPI_TYPE_EVENT, event);
    if (focused_) g_object_unref(focused_);
    if (left_) g_object_unref(left_);
    if (activated_) g_object_unref(activated_);
}

void AtspiFocusTracker::receive(AtspiEvent* event, void* self) {
    static_cast<AtspiFocusTracker*>(self)->pending_.push_back(event);
}

void AtspiFocusTracker::update() {
    if (!listener_) return;
    AtspiConnection::dispatchPending();
    if (!discovered_) discover();
    // A window activated an update ago whose application has told nothing
    // of its focus since.
    const bool searchDue = activated_ && activationWaited_;
    // Applying may issue requests, which may queue more events.
    while (!pending_.empty()) {
        std::vector<AtspiEvent*> batch;
        batch.swap(pending_);
        for (AtspiEvent* event : batch) {
            apply(*event);
            g_boxed_free(ATSPI_TYPE_EVENT, event);
        }
    }
    if (activated_) {
        if (searchDue && activationWaited_) {
            searchActivated();
        } else {
            activationWaited_ = true;
        }
    }
    if (view_) view_->settle();
}

AtspiRoleMapping AtspiFocusTracker::roleOf(AtspiAccessible* object) {
    const AtspiRole role = atspi_accessible_get_role(object, nullptr);
    return AtspiRoleMapping::of(role, hasState(object, ATSPI_STATE_MULTI_LINE));
}

bool AtspiFocusTracker::keepsKeyboard(AtspiAccessible* editor, AtspiAccessible* object) {
    if (!editor || object == editor || !hasState(editor, ATSPI_STATE_EDITABLE)) return false;
    const AtspiRole role = atspi_accessible_get_role(object, nullptr);
    const bool listItem =
        role == ATSPI_ROLE_TABLE_CELL || role == ATSPI_ROLE_LIST_ITEM || role == ATSPI_ROLE_TREE_ITEM;
    return listItem &&
           AtspiElementRegistry::busName(object) == AtspiElementRegistry::busName(editor) && inInactiveWindow(object) &&
           !inInactiveWindow(editor);
}

void AtspiFocusTracker::focus(AtspiAccessible* object) {
    if (left_) {
        g_object_unref(left_);
        left_ = nullptr;
    }
    if (object == focused_) return;
    if (focused_) g_object_unref(focused_);
    focused_ = object ? static_cast<AtspiAccessible*>(g_object_ref(object)) : nullptr;
    view_.reset();
    if (focused_ && atspi::isText(focused_)) {
        view_ = std::make_unique<AtspiTextView>(roleOf(focused_));
        view_->setFollowsEvents();
        if (toolkitOf_) {
            const AtspiToolkitGeometry toolkit = toolkitOf_(focused_);
            view_->setEventOffsetsReliable(!toolkit.eventOffsetsUnreliable);
            view_->setInsertsParagraphSeparators(toolkit.insertsParagraphSeparators);
        }
    }
}

void AtspiFocusTracker::apply(const AtspiEvent& event) {
    if (!event.source || !event.type) return;
    if (onActivity_) onActivity_(AtspiElementRegistry::busName(event.source));
    if (onEvent_) onEvent_(event);
    const std::string_view type = event.type;
    const bool fromFocused =
        focused_ && AtspiElementRegistry::identity(event.source) == AtspiElementRegistry::identity(focused_);
    if (type == "object:state-changed:focused") {
        if (event.detail1) {
            // An editor's own popup (its completion list) takes the focused
            // state, the editor told to lose it just before, while the keys
            // still reach the editor.
            if (AtspiAccessible* editor = focused_ ? focused_ : left_; keepsKeyboard(editor, event.source)) {
                AtspiAccessible* kept = static_cast<AtspiAccessible*>(g_object_ref(editor));
                focus(kept);
                g_object_unref(kept);
                return;
            }
            if (fromFocused || !holdsFocusWithin(event.source)) focus(event.source);
            // The activated window's application has told its focus.
            if (activated_ &&
                AtspiElementRegistry::busName(activated_) == AtspiElementRegistry::busName(event.source)) {
                g_object_unref(activated_);
                activated_ = nullptr;
            }
        } else if (fromFocused) {
            // Kept a moment, in case the focus only moves to its popup.
            AtspiAccessible* left = static_cast<AtspiAccessible*>(g_object_ref(focused_));
            focus(nullptr);
            left_ = left;
        }
        return;
    }
    if (type == "object:state-changed:active") {
        if (!event.detail1) return;
        if (activated_) g_object_unref(activated_);
        activated_ = static_cast<AtspiAccessible*>(g_object_ref(event.source));
        activationWaited_ = false;
        activationSearches_ = 0;
        return;
    }
    if (type == "object:bounds-changed" || type == "object:visible-data-changed") {
        // A window that moves moves everything in it; a view that scrolls
        // moves its text.
        if (view_ && focused_ && AtspiElementRegistry::busName(event.source) == AtspiElementRegistry::busName(focused_))
            view_->geometryChanged();
        return;
    }
    if (!fromFocused && type == "object:text-caret-moved" && hasState(event.source, ATSPI_STATE_FOCUSED)) {
        // A field typed in whose focus was never told nor found: a GTK 4
        // window that publishes its elements only after its activation's
        // searches gave up. Its caret moving and its own state tell.
        focus(event.source);
        return;
    }
    if (!fromFocused && type == "object:text-caret-moved" && focused_ &&
        AtspiElementRegistry::busName(event.source) == AtspiElementRegistry::busName(focused_) &&
        hasState(focused_, ATSPI_STATE_EDITABLE) && hasState(event.source, ATSPI_STATE_EDITABLE)) {
        // The caret moves into an editable part of the focused editor, which
        // keeps the focus itself: Gecko's rich text (a mail's body, a page's
        // editable element) holds its text in paragraphs of their own. The
        // paragraph with the caret is where the text is typed.
        focus(event.source);
        return;
    }
    if (!fromFocused || !view_) return;
    if (type.starts_with("object:text-changed:insert")) {
        std::string_view inserted;
        if (!view_->secure() && G_VALUE_HOLDS_STRING(&event.any_data)) {
            if (const char* s = g_value_get_string(&event.any_data)) inserted = s;
        }
        view_->inserted(event.detail1, event.detail2, inserted);
    } else if (type.starts_with("object:text-changed:delete")) {
        view_->deleted(event.detail1, event.detail2);
    } else if (type == "object:text-caret-moved") {
        view_->caretMoved(event.detail1);
    } else if (type == "object:text-selection-changed") {
        view_->selectionChanged();
    }
}

bool AtspiFocusTracker::holdsFocusWithin(AtspiAccessible* container) const {
    if (!focused_ || AtspiElementRegistry::busName(focused_) != AtspiElementRegistry::busName(container) ||
        !hasState(focused_, ATSPI_STATE_FOCUSED))
        return false;
    const std::uint64_t id = AtspiElementRegistry::identity(container);
    atspi::Owned<AtspiAccessible> ancestor(atspi_accessible_get_parent(focused_, nullptr));
    for (int depth = 0; ancestor && depth < kMostContainerDepth; ++depth) {
        if (AtspiElementRegistry::identity(ancestor.get()) == id) return true;
        ancestor.reset(atspi_accessible_get_parent(ancestor.get(), nullptr));
    }
    return false;
}

void AtspiFocusTracker::searchActivated() {
    AtspiAccessible* window = activated_;
    activated_ = nullptr;
    const bool known = focused_ && AtspiElementRegistry::busName(focused_) == AtspiElementRegistry::busName(window);
    bool searchAgain = false;
    if (!known) {
        atspi_set_timeout(250, -1);
        SearchBudget budget(clock_, kSearchTime);
        AtspiAccessible* found = findFocused(window, budget);
        // The event's object may not be the window the tree holds (GTK 4):
        // then the application's active windows.
        if (!found) {
            if (AtspiAccessible* app = atspi_accessible_get_application(window, nullptr)) {
                const int windows = atspi_accessible_get_child_count(app, nullptr);
                for (int w = 0; w < windows && !found && budget.left(); ++w) {
                    AtspiAccessible* candidate = atspi_accessible_get_child_at_index(app, w, nullptr);
                    if (!candidate) continue;
                    if (hasState(candidate, ATSPI_STATE_ACTIVE)) found = findFocused(candidate, budget);
                    g_object_unref(candidate);
                }
                g_object_unref(app);
            }
        }
        if (found) {
            focus(found);
            g_object_unref(found);
        } else {
            // A window that has only just appeared may not publish its
            // elements yet: a few more updates, then no more.
            searchAgain = ++activationSearches_ < kActivationSearches;
        }
    }
    if (searchAgain) {
        activated_ = window;
        activationWaited_ = true;
        return;
    }
    activationSearches_ = 0;
    g_object_unref(window);
}

void AtspiFocusTracker::discover() {
    discovered_ = true;
    // Requests of the walk are short: an application that does not answer
    // at once is passed over.
    atspi_set_timeout(250, -1);
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return;
    SearchBudget budget(clock_, kDiscoveryTime);
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int a = 0; a < apps && !focused_; ++a) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        if (!app) continue;
        const int windows = atspi_accessible_get_child_count(app, nullptr);
        for (int w = 0; w < windows && !focused_; ++w) {
            AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
            if (!window) continue;
            // Only the active window can hold the keyboard focus.
            if (hasState(window, ATSPI_STATE_ACTIVE)) {
                if (AtspiAccessible* found = findFocused(window, budget)) {
                    focus(found);
                    g_object_unref(found);
                }
            }
            g_object_unref(window);
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
}

}  // namespace dravel::platform

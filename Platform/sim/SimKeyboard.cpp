#include "Platform/sim/SimKeyboard.h"

#include "Platform/foundation/ProcessInfo.h"
#include "Platform/foundation/Text.h"
#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimInputSources.h"
#include "Platform/sim/SimPasteboard.h"

#include <algorithm>

namespace dravel::sim {

using platform::Event;
using platform::EventField;
using platform::EventType;
namespace text = platform::text;

SimKeyboard::SimKeyboard(SimDesktop& desktop, SimPasteboard* pasteboard, SimInputSources* inputSources)
    : ownProcessIdentifier(platform::ProcessInfo::processIdentifier()),
      desktop_(desktop),
      pasteboard_(pasteboard),
      inputSources_(inputSources) {}

SimKeyboard::~SimKeyboard() = default;

// ---- The user's hands

static Event makeKey(EventType type, std::uint16_t keyCode, std::string_view utf8, platform::EventFlags flags,
                     bool autorepeat) {
    Event e(type, flags);
    e.setIntegerValueField(EventField::keyboardEventKeycode, keyCode);
    e.setIntegerValueField(EventField::keyboardEventAutorepeat, autorepeat ? 1 : 0);
    if (!utf8.empty()) e.keyboardSetUnicodeString(toUTF16(utf8));
    return e;
}

bool SimKeyboard::press(std::uint16_t keyCode, std::string_view utf8, platform::EventFlags flags) {
    bool reached = keyDown(keyCode, utf8, flags);
    keyUp(keyCode, utf8, flags);
    return reached;
}

bool SimKeyboard::keyDown(std::uint16_t keyCode, std::string_view utf8, platform::EventFlags flags, bool autorepeat) {
    const std::size_t before = delivered_.size();
    dispatch(makeKey(EventType::keyDown, keyCode, utf8, flags, autorepeat));
    return delivered_.size() > before;
}

void SimKeyboard::keyUp(std::uint16_t keyCode, std::string_view utf8, platform::EventFlags flags) {
    dispatch(makeKey(EventType::keyUp, keyCode, utf8, flags, false));
}

void SimKeyboard::typeText(std::string_view utf8) {
    for (auto g : text::graphemes(utf8)) press(0, g);
}

void SimKeyboard::click(platform::Point location, bool rightButton) {
    Event down(rightButton ? EventType::rightMouseDown : EventType::leftMouseDown, 0);
    down.setLocation(location);
    dispatch(down);
    Event up(rightButton ? EventType::rightMouseUp : EventType::leftMouseUp, 0);
    up.setLocation(location);
    dispatch(up);
}

void SimKeyboard::postFromProcess(std::int32_t processIdentifier, const Event& event) {
    Event e = event;
    e.setIntegerValueField(EventField::eventSourceUnixProcessID, processIdentifier);
    dispatch(std::move(e));
}

// ---- Taps

SimKeyboard::Tap* SimKeyboard::find(std::uint64_t id) {
    for (auto& t : taps_)
        if (t.id == id && t.valid) return &t;
    return nullptr;
}

const SimKeyboard::Tap* SimKeyboard::find(std::uint64_t id) const {
    for (const auto& t : taps_)
        if (t.id == id && t.valid) return &t;
    return nullptr;
}

std::size_t SimKeyboard::installedTapCount() const {
    return static_cast<std::size_t>(std::count_if(taps_.begin(), taps_.end(), [](const Tap& t) { return t.valid; }));
}

std::optional<platform::EventTapPort> SimKeyboard::tapCreate(platform::EventTapLocation,
                                                             platform::EventTapPlacement placement,
                                                             platform::EventTapOptions options,
                                                             std::uint64_t eventsOfInterest,
                                                             platform::EventTapCallBack callback, void* userInfo) {
    if (!desktop_.trusted() || !callback) return std::nullopt;
    Tap tap{nextId_++, options, eventsOfInterest, callback, userInfo};
    tap.enabled = true;
    if (placement == platform::EventTapPlacement::headInsert)
        taps_.insert(taps_.begin(), tap);
    else
        taps_.push_back(tap);
    return platform::EventTapPort{tap.id};
}

std::optional<platform::RunLoopSourceRef> SimKeyboard::createRunLoopSource(platform::EventTapPort port) {
    if (!find(port.id)) return std::nullopt;
    return platform::RunLoopSourceRef{port.id};
}

void SimKeyboard::addSourceToMainRunLoop(platform::RunLoopSourceRef source) {
    if (auto* t = find(source.id)) t->sourceAdded = true;
}

void SimKeyboard::removeSourceFromMainRunLoop(platform::RunLoopSourceRef source) {
    if (auto* t = find(source.id)) t->sourceAdded = false;
}

void SimKeyboard::tapEnable(platform::EventTapPort port, bool enable) {
    if (auto* t = find(port.id)) t->enabled = enable;
}

bool SimKeyboard::tapIsEnabled(platform::EventTapPort port) const {
    const Tap* t = find(port.id);
    return t && t->enabled;
}

void SimKeyboard::invalidate(platform::EventTapPort port) {
    std::erase_if(taps_, [&](const Tap& t) { return t.id == port.id; });
}

void SimKeyboard::tapSetInterceptedKeys(platform::EventTapPort port, std::vector<platform::InterceptedKey> keys) {
    if (auto* t = find(port.id)) t->keys = std::move(keys);
}

std::vector<platform::InterceptedKey> SimKeyboard::interceptedKeys(platform::EventTapPort port) const {
    const Tap* t = find(port.id);
    return t ? t->keys : std::vector<platform::InterceptedKey>{};
}

void SimKeyboard::disableTapByUserInput(platform::EventTapPort port) {
    Tap* t = find(port.id);
    if (!t) return;
    t->enabled = false;
    Event notice(EventType::tapDisabledByUserInput, 0);
    t->callback(EventType::tapDisabledByUserInput, notice, t->userInfo);
}

// ---- Synthetic events

std::optional<platform::EventSource> SimKeyboard::createSource(platform::EventSourceStateID state) {
    platform::EventSource source;
    source.state = state;
    return source;
}

std::optional<Event> SimKeyboard::createKeyboardEvent(const platform::EventSource* source, std::uint16_t keyCode,
                                                      bool down) {
    if (failEventCreations > 0) {
        --failEventCreations;
        return std::nullopt;
    }
    Event e = makeKey(down ? EventType::keyDown : EventType::keyUp, keyCode, {}, heldModifierFlags, false);
    if (source) e.sourceSuppressionFilter = source->suppressionIntervalFilter;
    return e;
}

void SimKeyboard::post(platform::EventTapLocation, const Event& event) {
    Event e = event;
    e.setIntegerValueField(EventField::eventSourceUnixProcessID, ownProcessIdentifier);
    posted_.push_back(e);
    dispatch(std::move(e));
}

std::size_t SimKeyboard::deleteKeyPressCount(std::string_view utf8) const { return text::graphemeCount(utf8); }

// ---- The road

void SimKeyboard::dispatch(Event event) {
    if (dispatching_) {
        queue_.push_back(std::move(event));
        return;
    }
    dispatching_ = true;
    route(event);
    while (!queue_.empty()) {
        Event next = std::move(queue_.front());
        queue_.pop_front();
        route(next);
    }
    dispatching_ = false;
}

void SimKeyboard::route(Event& event) {
    const std::uint64_t bit = platform::eventMaskBit(event.type());
    // Taps may be created or removed by a callback: walk by identity.
    std::vector<std::uint64_t> order;
    order.reserve(taps_.size());
    for (const auto& t : taps_) order.push_back(t.id);
    for (std::uint64_t id : order) {
        Tap* t = find(id);
        if (!t || !t->enabled || !t->sourceAdded || (t->mask & bit) == 0) continue;
        const auto started = desktop_.clock().now();
        const bool listenOnly = t->options == platform::EventTapOptions::listenOnly;
        Event copy = listenOnly ? event : Event{};
        bool pass = t->callback(event.type(), listenOnly ? copy : event, t->userInfo);
        t = find(id);
        if (t && desktop_.clock().now() - started > tapTimeout) {
            // Too slow: the system disables the tap and lets the event go on.
            t->enabled = false;
            Event notice(EventType::tapDisabledByTimeout, 0);
            t->callback(EventType::tapDisabledByTimeout, notice, t->userInfo);
            continue;
        }
        if (!listenOnly && !pass) return;
    }
    deliver(event);
}

void SimKeyboard::deliver(const Event& event) {
    if (event.type() == EventType::keyDown) {
        delivered_.push_back(event);
        applyKeyDown(event);
    }
    if (onDelivered) onDelivered(event);
}

namespace {

long lineStart(const std::u16string& value, long at) {
    const auto found = at > 0 ? value.rfind(u'\n', static_cast<std::size_t>(at - 1)) : std::u16string::npos;
    return found == std::u16string::npos ? 0 : static_cast<long>(found) + 1;
}

long lineEnd(const std::u16string& value, long at) {
    const auto found = value.find(u'\n', static_cast<std::size_t>(at));
    return found == std::u16string::npos ? static_cast<long>(value.size()) : static_cast<long>(found);
}

}  // namespace

long SimKeyboard::lineMove(const std::u16string& value, const std::string& utf8, long caret, std::uint16_t keyCode) {
    const long n = static_cast<long>(value.size());
    caret = std::clamp<long>(caret, 0, n);
    const long start = lineStart(value, caret);
    switch (keyCode) {
        case 115: return start;
        case 119: return lineEnd(value, caret);
        default: break;
    }
    long target = 0;
    if (keyCode == 126) {
        if (start == 0) return 0;
        target = lineStart(value, start - 1);
    } else {
        const long end = lineEnd(value, caret);
        if (end >= n) return n;
        target = end + 1;
    }
    // The same column in UTF-16 units, cut to the line, never inside a
    // composed character.
    long position = std::min(target + (caret - start), lineEnd(value, target));
    if (position > 0 && position < n) {
        const auto r = text::rangeOfComposedCharacterSequence(utf8, static_cast<std::size_t>(position));
        if (r.location < position) position = r.location;
    }
    return position;
}

// The focused element of the frontmost application takes the key.
void SimKeyboard::applyKeyDown(const Event& event) {
    SimApplication* app = desktop_.frontmost();
    SimElement* el = app ? app->focusedElement : nullptr;
    if (!el || !el->text || !el->text->editable) return;
    SimText& t = *el->text;
    const long n = static_cast<long>(t.value.size());
    TextRange sel = t.selection.value_or(TextRange{n, 0});
    const auto keyCode = static_cast<std::uint16_t>(event.integerValueField(EventField::keyboardEventKeycode));
    const bool command = (event.flags() & platform::kEventFlagMaskCommand) != 0;

    if (command) {
        if (keyCode == 9 && pasteboard_) {
            if (auto s = pasteboard_->string(platform::kPasteboardTypeString)) el->type(*s);
        } else if (keyCode == 0) {
            el->setSelection(TextRange{0, n});
        }
        return;
    }
    const std::string utf8 = toUTF8(t.value);
    switch (keyCode) {
        case 51:  // Delete: the selection, or the character before the caret
            el->deleteBackward();
            return;
        case 117: {  // Forward Delete: the selection, or the character after it
            TextRange cut = sel;
            if (sel.length == 0) {
                if (sel.location >= n) return;
                cut = text::rangeOfComposedCharacterSequence(utf8, static_cast<std::size_t>(sel.location));
            }
            t.value.erase(static_cast<std::size_t>(cut.location), static_cast<std::size_t>(cut.length));
            t.selection = TextRange{cut.location, 0};
            t.markedRange.reset();
            return;
        }
        case 123:  // left
            if (sel.length > 0) t.selection = TextRange{sel.location, 0};
            else if (sel.location > 0)
                t.selection = TextRange{
                    text::rangeOfComposedCharacterSequence(utf8, static_cast<std::size_t>(sel.location - 1)).location, 0};
            return;
        case 124:  // right
            if (sel.length > 0) t.selection = TextRange{sel.location + sel.length, 0};
            else if (sel.location < n) {
                auto r = text::rangeOfComposedCharacterSequence(utf8, static_cast<std::size_t>(sel.location));
                t.selection = TextRange{r.location + r.length, 0};
            }
            return;
        case 115:  // Home: the start of the caret's line
        case 119:  // End: its end
        case 126:  // Up: the line above, at the same column (the start on the first line)
        case 125: {  // Down: the line below (the end on the last line)
            const bool forward = keyCode == 119 || keyCode == 125;
            const long caret = forward ? sel.location + sel.length : sel.location;
            t.selection = TextRange{lineMove(t.value, utf8, caret, keyCode), 0};
            t.markedRange.reset();
            return;
        }
        case 48:  // Tab: a text area takes it as text; a one-line field moves focus
            if (el->role == "AXTextArea") el->type("\t");
            return;
        case 36:
        case 76:  // Return commits marked text
            if (t.markedRange) {
                t.markedRange.reset();
                return;
            }
            if (el->role == "AXTextArea") el->type("\n");
            return;
        case 53:  // Escape
            return;
        default:
            break;
    }
    const std::u16string& units = event.keyboardUnicodeString();
    if (units.empty()) return;
    const std::string typed = toUTF8(units);
    if (text::allScalars(typed, text::CharacterSet::controlCharacters) && typed != "\n") return;
    if (inputSources_ && inputSources_->composes()) {
        // The input method keeps what is typed as marked text.
        const long start = t.markedRange ? t.markedRange->location : sel.location;
        const long before = t.markedRange ? t.markedRange->length : 0;
        el->type(typed);
        t.markedRange = TextRange{start, before + static_cast<long>(units.size())};
        return;
    }
    el->type(typed);
}

}  // namespace dravel::sim

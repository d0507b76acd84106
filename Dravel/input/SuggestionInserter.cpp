#include "Dravel/input/SuggestionInserter.h"

#include "Dravel/focus/AXUIElement.h"
#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace text = platform::text;
using platform::Event;
using platform::EventField;
using platform::EventTapLocation;

namespace {

// UTF-16 units read before those a replacement deletes, for the character
// they may begin inside of (an emoji sequence, a letter and its marks).
constexpr long kComposedLookBehindUnits = 32;

}  // namespace

bool shouldPasteText(std::string_view t, bool pasteInsertionEnabled) {
    if (!pasteInsertionEnabled) return false;
    return text::anyScalar(t, text::CharacterSet::newlines) || text::graphemeCount(t) > 79;
}

SuggestionInserter::SuggestionInserter(platform::EventSystem& events, platform::Pasteboard& pasteboard,
                                       platform::Accessibility& accessibility, platform::Workspace& workspace,
                                       const platform::UserDefaults& defaults, platform::RunLoop& runLoop,
                                       InputSuppressionController& suppressionController, platform::Logger logger)
    : events_(events),
      pasteboard_(pasteboard),
      accessibility_(accessibility),
      workspace_(workspace),
      defaults_(defaults),
      runLoop_(runLoop),
      suppression_(suppressionController),
      logger_(std::move(logger)) {}

SuggestionInserter::~SuggestionInserter() = default;

std::string SuggestionInserter::normalize(std::string_view t) {
    std::string out;
    out.reserve(t.size());
    for (char c : t)
        if (c != '\r') out.push_back(c);
    return out;
}

// ---- Typing

platform::LogMetadata SuggestionInserter::insertedText(const std::string& text) const {
    // The user's text: only debug records carry it, and a normal run logs
    // from the info level up.
    if (!logger_.enabled(platform::LogLevel::debug)) return {};
    return {{"inserted_text", text}};
}

bool SuggestionInserter::insert(std::string_view raw) {
    const std::string t = normalize(raw);
    if (t.empty()) {
        lastErrorMessage_ = "Suggestion was empty.";
        logger_.warning("Insertion skipped: suggestion was empty after normalization");
        return false;
    }
    const std::string count = std::to_string(text::graphemeCount(t));
    if (isComposingIMEActiveProvider()) {
        if (insertViaPaste(t)) {
            lastErrorMessage_.reset();
            logger_.debug(platform::LogMessage("Inserted " + count + " characters via paste (IME active)"),
                          insertedText(t));
            return true;
        }
        logger_.warning("IME-safe paste failed for " + count + " characters; " +
                        "falling back to a synthetic keystroke the input method may swallow");
    }
    if (shouldPasteText(t, defaults_.boolValue(pasteInsertionEnabledKey))) {
        if (insertViaPaste(t)) {
            lastErrorMessage_.reset();
            logger_.debug("Inserted " + count + " characters via clipboard paste", insertedText(t));
            return true;
        }
    }
    auto down = events_.createKeyboardEvent(nullptr, 0, true);
    auto up = events_.createKeyboardEvent(nullptr, 0, false);
    if (!down || !up) {
        lastErrorMessage_ = "Unable to create a synthetic keyboard event.";
        logger_.error("Failed to create synthetic keyboard events for insertion");
        return false;
    }
    suppression_.registerSyntheticInsertion(1);
    const std::u16string units = text::toUTF16(t);
    for (Event* e : {&*down, &*up}) {
        e->setIntegerValueField(EventField::eventSourceUserData, InputSuppressionController::syntheticEventMarker());
        e->keyboardSetUnicodeString(units);
        // A modifier the user still holds (of the accept shortcut) must not
        // turn the text into a shortcut.
        e->setFlags(0);
    }
    events_.post(EventTapLocation::hid, *down);
    events_.post(EventTapLocation::hid, *up);
    lastErrorMessage_.reset();
    logger_.debug("Inserted " + count + " characters via synthetic keystroke", insertedText(t));
    return true;
}

// ---- Replacing

// One Delete press removes one character as the host counts them (the event
// system knows its desktop's rule), so a run of units that holds an emoji or
// a combining sequence needs fewer presses than it has units. The text comes
// from the caller, else from the focused field; without either, one press
// per unit.
std::size_t SuggestionInserter::deletePressCount(long d, std::optional<std::string_view> replacedText) {
    if (d < 1) return 0;
    const auto units = static_cast<std::size_t>(d);
    if (replacedText && text::utf16Length(*replacedText) == units) return events_.deleteKeyPressCount(*replacedText);

    AXUIElement systemWide(accessibility_, accessibility_.createSystemWide());
    systemWide.setMessagingTimeout(0.05f);
    auto focused = systemWide.element("AXFocusedUIElement");
    if (!focused) return units;
    focused->setMessagingTimeout(0.05f);
    auto selection = rangeValue(focused->value("AXSelectedTextRange"));
    if (!selection || selection->length != 0 || selection->location < d) return units;
    // Only the text just before the caret, never a long document whole: the
    // units to delete and a few before them, where a character they begin
    // inside of starts.
    const long caret = selection->location;
    const long from = std::max(0L, caret - d - kComposedLookBehindUnits);
    auto before = focused->string("AXStringForRange", TextRange{from, caret - from});
    if (!before || static_cast<long>(text::utf16Length(*before)) != caret - from) return units;
    const TextRange widened = text::rangeOfComposedCharacterSequences(*before, TextRange{caret - d - from, d});
    return events_.deleteKeyPressCount(text::substringUTF16(*before, widened));
}

bool SuggestionInserter::replace(long d, std::string_view raw, std::optional<std::string_view> replacedText) {
    const std::string t = normalize(raw);
    const std::u16string units = text::toUTF16(t);
    const long n = d < 0 ? 0 : d;
    if (d < 1 && units.empty()) {
        lastErrorMessage_.reset();
        return true;
    }
    const std::size_t presses = deletePressCount(n, replacedText);
    std::vector<Event> list;
    list.reserve(presses * 2 + 2);
    for (std::size_t i = 0; i < presses; ++i) {
        auto down = events_.createKeyboardEvent(nullptr, 51, true);
        auto up = events_.createKeyboardEvent(nullptr, 51, false);
        if (!down || !up) {
            lastErrorMessage_ = "Unable to create a synthetic delete event.";
            logger_.error("Replace failed: could not create delete events");
            return false;
        }
        list.push_back(std::move(*down));
        list.push_back(std::move(*up));
    }
    if (!units.empty()) {
        auto down = events_.createKeyboardEvent(nullptr, 0, true);
        auto up = events_.createKeyboardEvent(nullptr, 0, false);
        if (!down || !up) {
            lastErrorMessage_ = "Unable to create a synthetic keyboard event.";
            logger_.error("Replace failed: could not create insertion events");
            return false;
        }
        down->keyboardSetUnicodeString(units);
        up->keyboardSetUnicodeString(units);
        list.push_back(std::move(*down));
        list.push_back(std::move(*up));
    }
    for (auto& e : list) {
        e.setIntegerValueField(EventField::eventSourceUserData, InputSuppressionController::syntheticEventMarker());
        e.setFlags(0);
    }
    suppression_.registerSyntheticInsertion(static_cast<long>(presses) + (units.empty() ? 0 : 1));
    for (const auto& e : list) events_.post(EventTapLocation::hid, e);
    lastErrorMessage_.reset();
    logger_.debug("Replaced " + std::to_string(n) + " unit(s) with " + std::to_string(units.size()) +
                  "-unit text via synthetic keystrokes");
    return true;
}

// ---- Pasting

std::vector<platform::PasteboardItem> SuggestionInserter::snapshotPasteboard() const { return pasteboard_.items(); }

void SuggestionInserter::restorePasteboard(const Snapshot& snapshot) {
    pasteboard_.clearContents();
    if (!snapshot.empty()) pasteboard_.writeObjects(snapshot);
}

void SuggestionInserter::undoPaste() {
    pendingRestore_.cancel();
    if (savedClipboardForRestore_) restorePasteboard(*savedClipboardForRestore_);
    savedClipboardForRestore_.reset();
    changeCountAfterOurWrite_ = -1;
}

bool SuggestionInserter::insertViaPaste(std::string_view t) {
    // A pending restore keeps the snapshot from before the burst, unless the
    // pasteboard changed since our last write: then the user copied
    // something in between, and that is what must come back.
    if (!pendingRestore_.isActive() || !savedClipboardForRestore_ ||
        pasteboard_.changeCount() != changeCountAfterOurWrite_)
        savedClipboardForRestore_ = snapshotPasteboard();

    platform::PasteboardItem item;
    item.setData(platform::kPasteboardTypeString, std::string(t));
    item.setData(platform::kPasteboardTypeTransient, {});
    item.setData(platform::kPasteboardTypeConcealed, {});
    pasteboard_.clearContents();
    if (!pasteboard_.writeObjects({item})) {
        undoPaste();
        return false;
    }
    changeCountAfterOurWrite_ = pasteboard_.changeCount();

    if (pressPasteMenuItem()) {
        logger_.debug("Paste committed via Edit > Paste menu press");
    } else {
        auto source = events_.createSource(platform::EventSourceStateID::combinedSessionState);
        if (source)
            source->setLocalEventsFilterDuringSuppressionState(
                platform::kEventFilterMaskPermitLocalMouseEvents | platform::kEventFilterMaskPermitSystemDefinedEvents,
                platform::EventSuppressionState::suppressionInterval);
        auto down = events_.createKeyboardEvent(source ? &*source : nullptr, 9, true);
        auto up = events_.createKeyboardEvent(source ? &*source : nullptr, 9, false);
        if (!down || !up) {
            undoPaste();
            return false;
        }
        for (Event* e : {&*down, &*up}) {
            e->setFlags(platform::kEventFlagMaskCommand);
            e->setIntegerValueField(EventField::eventSourceUserData,
                                    InputSuppressionController::syntheticEventMarker());
        }
        suppression_.registerSyntheticInsertion(1);
        events_.post(EventTapLocation::annotatedSession, *down);
        events_.post(EventTapLocation::annotatedSession, *up);
        logger_.debug("Paste committed via synthetic Cmd-V (no Paste menu item found)");
    }

    const std::int64_t noted = changeCountAfterOurWrite_;
    pendingRestore_ = runLoop_.postAfter(restoreDelay, lifetime_, [this, noted] {
        if (pasteboard_.changeCount() == noted && savedClipboardForRestore_)
            restorePasteboard(*savedClipboardForRestore_);
        savedClipboardForRestore_.reset();
        changeCountAfterOurWrite_ = -1;
    });
    return true;
}

bool SuggestionInserter::pressPasteMenuItem() {
    AXUIElement systemWide(accessibility_, accessibility_.createSystemWide());
    systemWide.setMessagingTimeout(0.05f);
    auto focused = systemWide.element("AXFocusedUIElement");
    if (!focused) return false;
    auto pid = focused->processIdentifier();
    if (!pid || *pid <= 0) return false;
    if (!workspace_.runningApplication(*pid)) return false;
    if (auto it = cachedPasteMenuItems_.find(*pid); it != cachedPasteMenuItems_.end()) {
        if (accessibility_.performAction(it->second, "AXPress") == platform::AXError::success) return true;
        cachedPasteMenuItems_.erase(it);
    }
    auto item = pasteMenuItem(accessibility_, *pid);
    if (!item) return false;
    if (accessibility_.performAction(item->reference(), "AXPress") != platform::AXError::success) return false;
    cachedPasteMenuItems_[*pid] = item->reference();
    return true;
}

}  // namespace dravel

#pragma once

// Stand-ins for what the inline captures reach: the accept-key source, the
// focus model, the inserter and the two panels.

#include "Dravel/focus/FocusTrackingModel.h"
#include "Dravel/input/InputMonitor.h"
#include "Dravel/input/SuggestionInserter.h"
#include "Dravel/writing/capture/EmojiPickerPanelPresenting.h"
#include "Dravel/writing/capture/InlinePreviewPresenting.h"
#include "Platform/foundation/Text.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravel::testing {

inline constexpr std::uint16_t kTab = 48;
inline constexpr std::uint16_t kEscape = 53;
inline constexpr std::uint16_t kDelete = 51;
inline constexpr std::uint16_t kLeft = 123;
inline constexpr std::uint16_t kRight = 124;

// Tab is the accept-word key; the accept tap's reason is recorded.
class KeySource final : public InlineCommandInputIntercepting {
public:
    void setInlineCommandAcceptKeyNeeded(bool needed) override { acceptKeyNeeded = needed; }
    std::optional<CapturedInputEvent::Kind> acceptanceKind(std::uint16_t keyCode,
                                                           platform::EventFlags flags) const override {
        if (flags == 0 && keyCode == kTab) return CapturedInputEvent::Kind::acceptance;
        return std::nullopt;
    }
    bool acceptKeyNeeded = false;
};

// The focused field as snapshots show it. `refreshNow` publishes `truth`
// when a test has set it (a fresh poll of the host).
class FocusModel final : public SuggestionFocusProviding {
public:
    const FocusSnapshot& snapshot() const override { return snapshot_.get(); }
    platform::Subscription subscribeSnapshot(std::function<void(const FocusSnapshot&)> handler) override {
        return snapshot_.subscribe(std::move(handler));
    }
    std::optional<std::uint64_t> lastCaptureUptimeNanoseconds() const override { return std::nullopt; }
    void refreshNow() override {
        ++refreshes;
        if (truth) publish(*truth);
    }
    void invalidateStaticTextRunWalk() override {}
    void publish(FocusSnapshot snapshot) { snapshot_.set(std::move(snapshot)); }
    int refreshes = 0;
    std::optional<FocusSnapshot> truth;

protected:
    std::uint64_t currentUptimeNanoseconds() const override { return 0; }

private:
    platform::Published<FocusSnapshot> snapshot_;
};

class Inserter final : public InlineCommandTextInserting {
public:
    struct Call {
        long deleteCount;
        std::string text;
        std::optional<std::string> replaced;
        friend bool operator==(const Call&, const Call&) = default;
    };
    bool replace(long deleteCount, std::string_view text, std::optional<std::string_view> replaced) override {
        calls.push_back({deleteCount, std::string(text),
                         replaced ? std::optional<std::string>(std::string(*replaced)) : std::nullopt});
        return true;
    }
    std::vector<Call> calls;
};

class Ribbon final : public EmojiPickerPanelPresenting {
public:
    void show(const std::string& q, const std::vector<EmojiMatch>& m, int selected, const platform::Rect& caret) override {
        shown = true;
        query = q;
        matches = m;
        selectedIndex = selected;
        caretRect = caret;
    }
    void updateSelection(int index) override { selectedIndex = index; }
    void hide() override { shown = false; }
    bool shown = false;
    std::string query;
    std::vector<EmojiMatch> matches;
    int selectedIndex = -1;
    platform::Rect caretRect;
};

class Preview final : public InlinePreviewPresenting {
public:
    void show(const std::string& text, const std::optional<std::string>& label, const platform::Rect& caret) override {
        shown = true;
        previewText = text;
        acceptKeyLabel = label;
        caretRect = caret;
    }
    void hide() override { shown = false; }
    bool shown = false;
    std::string previewText;
    std::optional<std::string> acceptKeyLabel;
    platform::Rect caretRect;
};

// One text field of the host with the caret at the end of `preceding`, on
// the field with focus sequence `sequence`.
inline FocusSnapshot field(std::string preceding, std::uint64_t sequence = 7, bool secure = false,
                           std::string trailing = {}) {
    FocusSnapshot s;
    s.bundleIdentifier = "com.example.editor";
    s.capability = FocusCapability::supported();
    FocusedInputSnapshot input;
    input.focusChangeSequence = sequence;
    input.isSecure = secure;
    input.selection = {static_cast<long>(platform::text::utf16Length(preceding)), 0};
    input.caretRect = {{100.0 + 7.0 * static_cast<double>(preceding.size()), 300}, {1, 16}};
    input.precedingText = std::move(preceding);
    input.trailingText = std::move(trailing);
    s.context = std::move(input);
    return s;
}

inline CapturedInputEvent keyDown(std::uint16_t keyCode, std::string characters = {}, platform::EventFlags flags = 0) {
    return CapturedInputEvent{CapturedInputEvent::Kind::other, keyCode, std::move(characters), flags, false};
}

}  // namespace dravel::testing

#pragma once

// A coordinator over the fakes with a suggestion on screen, set up directly
// (tracked session and a visible overlay) so that key handling and
// acceptance can be driven from there.

#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include "Platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace dravel::testing {

class ShownSuggestionFixture : public ::testing::Test {
protected:
    CoordinatorHarness h;
    FocusedInputSnapshot input;

    // Settings in force before anything is shown.
    void useSettings(const std::function<void(SuggestionSettingsSnapshot&)>& change) {
        SuggestionSettingsSnapshot settings = h.settings.published.get();
        change(settings);
        h.settings.published.set(settings);
    }

    // Focuses a field with `preceding` before the caret and shows `text` as
    // the suggestion for it.
    ActiveSuggestionSession show(const std::string& preceding, const std::string& text,
                                 const std::function<void(FocusedInputSnapshot&)>& adjust = {}) {
        input = makeInput(preceding);
        if (adjust) adjust(input);
        h.focusOn(input);
        h.drain();
        // Keep the debounced pipeline out of the way of the key under test.
        h.workController().invalidate();
        const FocusedInputContext context = h.interactionState.contextBuffer().update(input);
        ActiveSuggestionSession session(context, text, std::nullopt, true, 0, 0.05, SuggestionKind::continuation());
        h.interactionState.track(session);
        h.overlay.showSuggestion(session.remainingVisibleText(), SuggestionOverlayGeometry{});
        return session;
    }

    // The host shows what is typed into it.
    void hostPublishesInsertions() {
        h.inserter.afterInsert = [this](const std::string& typed) {
            input.precedingText += typed;
            input.selection = TextRange{static_cast<long>(platform::text::utf16Length(input.precedingText)), 0};
            h.focusOn(input);
        };
    }

    static CapturedInputEvent key(CapturedInputEvent::Kind kind, std::uint16_t keyCode, std::string characters = {},
                                  platform::EventFlags flags = 0) {
        return CapturedInputEvent{kind, keyCode, std::move(characters), flags, false};
    }
    static CapturedInputEvent tab(bool isAutorepeat = false) {
        return CapturedInputEvent{CapturedInputEvent::Kind::acceptance, 48, {}, 0, isAutorepeat};
    }
};

}  // namespace dravel::testing

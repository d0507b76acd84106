#include "Dravel/input/KeyRecorderState.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using Outcome = KeyRecorderState::Outcome;
const ShortcutModifierMask none{};
const ShortcutModifierMask cmd = ShortcutModifierMask::command();

TEST(KeyNamesTest, Labels) {
    struct Case {
        std::uint16_t keyCode;
        std::uint32_t modifiers;
        std::optional<std::string> characters;
        std::string label;
    };
    const std::vector<Case> cases{
        {53, 1, "\x1b", "⌘ Escape"},     {48, 0, "\t", "Tab"},        {96, 8, std::nullopt, "⌃ F5"},
        {0, 4, "a", "⌥ A"},               {40, 3, "k", "⇧⌘ K"},        {10, 0, std::nullopt, "Key above Tab"},
        {10, 0, "§", "§"},                {93, 0, " ", "Key beside Right Shift"},
        {200, 0, std::nullopt, "Key 200"}, {201, 0, "  \n", "Key 201"}, {0, 15, "ß", "⌃⌥⇧⌘ SS"},
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> chars;
        if (c.characters) chars = *c.characters;
        EXPECT_EQ(shortcutLabel(c.keyCode, ShortcutModifierMask{c.modifiers}, chars), c.label) << c.keyCode;
    }
}

struct Press {
    std::uint16_t keyCode;
    ShortcutModifierMask modifiers;
    double time;
    bool repeat = false;
};

TEST(KeyRecorderStateTest, DoubleTapWindow) {
    using Phase = KeyRecorderState::Phase;
    const KeyRecorderState::PressedKey tab{48, none};
    struct Case {
        std::vector<Press> presses;
        std::optional<Outcome> lastOutcome;
        Phase phase;
    };
    const std::vector<Case> cases{
        {{{48, none, 1.0}, {48, none, 1.2}}, Outcome{Outcome::Kind::doubleTapRecorded}, Phase::listening()},
        {{{48, none, 1.0}, {48, none, 1.25}}, Outcome{Outcome::Kind::doubleTapRecorded}, Phase::listening()},
        {{{48, none, 1.0}, {48, none, 1.5}}, Outcome{Outcome::Kind::awaitingSecondTap, 0, {}, 1.5},
         Phase::awaitingSecondTap(1.5)},
        {{{48, none, 1.0}, {48, none, 1.1, true}}, std::nullopt, Phase::awaitingSecondTap(1.0)},
        {{{48, none, 1.0}, {48, cmd, 1.1}}, Outcome{Outcome::Kind::recorded, 48, cmd, 0}, Phase::listening()},
        {{{48, none, 1.0}, {53, none, 1.1}}, Outcome{Outcome::Kind::cancelled}, Phase::awaitingSecondTap(1.0)},
        {{{53, cmd, 1.0}}, Outcome{Outcome::Kind::recorded, 53, cmd, 0}, Phase::listening()},
    };
    for (const auto& c : cases) {
        KeyRecorderState state;
        std::optional<Outcome> outcome;
        for (const auto& p : c.presses)
            outcome = state.handleKeyDown({p.keyCode, p.modifiers}, p.repeat, tab, p.time, {});
        EXPECT_EQ(outcome, c.lastOutcome) << c.presses.size();
        EXPECT_EQ(state.phase, c.phase);
    }
}

TEST(KeyRecorderStateTest, ConflictsAndTimeoutRefusals) {
    using Phase = KeyRecorderState::Phase;
    ShortcutConflictChecker checker = [](std::uint16_t key, ShortcutModifierMask m) -> std::optional<std::string> {
        if (key == 48 && m.isEmpty()) return "Accept word";
        return std::nullopt;
    };
    KeyRecorderState state;
    EXPECT_FALSE(state.handleKeyDown({48, none}, false, std::nullopt, 1, checker));
    EXPECT_EQ(state.phase, Phase::rejected("Already used by Accept word. Try another key."));
    EXPECT_EQ(state.promptText(std::nullopt), "Already used by Accept word. Try another key.");
    EXPECT_EQ(state.handleKeyDown({49, none}, false, std::nullopt, 2, checker),
              (Outcome{Outcome::Kind::recorded, 49, none, 0}));

    const KeyRecorderState::PressedKey tab{48, none};
    state.handleKeyDown({48, none}, false, tab, 3.0, checker);
    EXPECT_EQ(state.promptText("Tab"), "Press Tab again…");
    state.handleDoubleTapTimeout(2.0, tab, checker);  // stale
    EXPECT_EQ(state.phase, Phase::awaitingSecondTap(3.0));
    state.handleDoubleTapTimeout(3.0, tab, checker);
    EXPECT_EQ(state.phase.message, "Already used by Accept word. Press it twice quickly for a double tap.");
    state.handleKeyDown({48, none}, false, tab, 4.0, {});
    state.handleDoubleTapTimeout(4.0, tab, {});
    EXPECT_EQ(state.phase.message, "Already used by another shortcut. Press it twice quickly for a double tap.");
}

TEST(KeyRecorderStateTest, PromptShowsHeldModifiers) {
    KeyRecorderState state;
    EXPECT_EQ(state.promptText(std::nullopt), "Press a key…");
    state.liveModifiers = ShortcutModifierMask{12};
    EXPECT_EQ(state.promptText(std::nullopt), "⌃⌥ + key…");
}

}  // namespace
}  // namespace dravel

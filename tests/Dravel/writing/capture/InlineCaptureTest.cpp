#include "Dravel/writing/capture/InlineCaptureIdleTimer.h"
#include "Dravel/writing/capture/InlineCaptureKey.h"
#include "Dravel/writing/capture/MacroTriggerStateMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravel {
namespace {

// Tab accepts a word, the backtick key the whole suggestion.
class BindingKeySource final : public InlineCommandInputIntercepting {
public:
    void setInlineCommandAcceptKeyNeeded(bool) override {}
    std::optional<CapturedInputEvent::Kind> acceptanceKind(std::uint16_t keyCode,
                                                           platform::EventFlags flags) const override {
        if (flags & (platform::kEventFlagMaskCommand | platform::kEventFlagMaskControl |
                     platform::kEventFlagMaskAlternate | platform::kEventFlagMaskShift))
            return std::nullopt;
        if (keyCode == 50) return CapturedInputEvent::Kind::fullAcceptance;
        if (keyCode == 48) return CapturedInputEvent::Kind::acceptance;
        return std::nullopt;
    }
};

constexpr platform::EventFlags kShift = platform::kEventFlagMaskShift;
constexpr platform::EventFlags kOption = platform::kEventFlagMaskAlternate;
constexpr platform::EventFlags kCommand = platform::kEventFlagMaskCommand;
constexpr platform::EventFlags kControl = platform::kEventFlagMaskControl;

TEST(InlineCaptureKeyTest, ClassifiesKeyDowns) {
    using K = InlineCaptureKey;
    struct Case {
        std::uint16_t keyCode;
        std::string characters;
        platform::EventFlags flags;
        InlineCaptureKey expected;
    };
    const Case cases[] = {
        {48, "\t", 0, K::make(K::Kind::acceptKey)},
        {48, "\t", kCommand, K::make(K::Kind::other)},
        {0, "a", kControl, K::make(K::Kind::other)},
        {50, "`", 0, K::makeCharacter("`")},
        {36, "\r", 0, K::make(K::Kind::other)},
        {76, "\x03", 0, K::make(K::Kind::other)},
        {117, "", 0, K::make(K::Kind::other)},
        {51, "\x7f", 0, K::make(K::Kind::backspace)},
        {51, "\x7f", kShift, K::make(K::Kind::backspace)},
        {51, "\x7f", kOption, K::make(K::Kind::other)},
        {53, "\x1b", 0, K::make(K::Kind::escape)},
        {123, "", kShift, K::makeArrow(InlineCaptureArrow::left)},
        {124, "", 0, K::makeArrow(InlineCaptureArrow::right)},
        {125, "", kOption, K::makeArrow(InlineCaptureArrow::down)},
        {126, "", 0, K::makeArrow(InlineCaptureArrow::up)},
        {44, "?", kShift, K::makeCharacter("?")},
        {0, "\u00E5", kOption, K::makeCharacter("\u00E5")},
        {0, "e\u0301", 0, K::makeCharacter("e\u0301")},
        {0, "\u00B4e", 0, K::make(K::Kind::other)},
        {0, "", 0, K::make(K::Kind::other)},
        {0, "\n", 0, K::make(K::Kind::other)},
        {0, "\u2028", 0, K::make(K::Kind::other)},
        {0, "\u0085", 0, K::make(K::Kind::other)},
    };
    const BindingKeySource source;
    for (const auto& c : cases)
        EXPECT_EQ(InlineCaptureKey::classify(c.keyCode, c.characters, c.flags, source), c.expected)
            << c.keyCode << " '" << c.characters << "'";
}

TEST(InlineCaptureIdleTimerTest, FiresOnceEightSecondsAfterTheLastRestart) {
    platform::ManualClock clock;
    platform::RunLoop loop(clock);
    InlineCaptureIdleTimer timer(loop);
    int fired = 0;
    timer.restart([&] { ++fired; });
    clock.advance(std::chrono::seconds(5));
    timer.restart([&] { ++fired; });
    clock.advance(std::chrono::milliseconds(7999));
    EXPECT_EQ(fired, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(fired, 1);
    clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(fired, 1);
    timer.restart([&] { ++fired; });
    timer.cancel();
    clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.isRunning());
}

MacroTriggerInput ch(std::string c) { return {MacroTriggerInput::Kind::character, std::move(c)}; }
MacroTriggerInput key(MacroTriggerInput::Kind kind) { return {kind, {}}; }

TEST(MacroTriggerStateMachineTest, TransitionsFromIdle) {
    using In = MacroTriggerInput::Kind;
    using A = MacroTriggerAction;
    struct Case {
        std::optional<std::string> previous;
        MacroTriggerInput input;
        MacroTriggerState next;
        std::vector<MacroTriggerAction> actions;
    };
    const Case cases[] = {
        {std::nullopt, ch("/"), MacroTriggerState::capturing(""), {A::make(A::Kind::open)}},
        {" ", ch("/"), MacroTriggerState::capturing(""), {A::make(A::Kind::open)}},
        {"\t", ch("/"), MacroTriggerState::capturing(""), {A::make(A::Kind::open)}},
        {"\u3000", ch("/"), MacroTriggerState::capturing(""), {A::make(A::Kind::open)}},
        {"a", ch("/"), MacroTriggerState::idle("/"), {}},
        {"/", ch("/"), MacroTriggerState::idle("/"), {}},
        {std::nullopt, ch("x"), MacroTriggerState::idle("x"), {}},
        {"a", key(In::backspace), MacroTriggerState::idle(), {}},
        {"a", key(In::acceptKey), MacroTriggerState::idle(), {}},
        {"a", key(In::escape), MacroTriggerState::idle(), {}},
        {"a", key(In::navigation), MacroTriggerState::idle(), {}},
        {"a", key(In::other), MacroTriggerState::idle(), {}},
    };
    for (const auto& c : cases) {
        MacroTriggerStateMachine machine{MacroTriggerState::idle(c.previous)};
        const auto outcome = machine.handle(c.input, false);
        EXPECT_EQ(machine.state, c.next) << c.previous.value_or("<none>") << " then " << c.input.character;
        EXPECT_EQ(outcome.actions, c.actions) << c.previous.value_or("<none>") << " then " << c.input.character;
        EXPECT_FALSE(outcome.swallow);
    }
}

TEST(MacroTriggerStateMachineTest, TransitionsWhileCapturing) {
    using In = MacroTriggerInput::Kind;
    using A = MacroTriggerAction;
    struct Case {
        std::string query;
        MacroTriggerInput input;
        bool hasResult;
        MacroTriggerState next;
        std::vector<MacroTriggerAction> actions;
        bool swallow;
    };
    const auto cancel = A::make(A::Kind::cancel);
    const Case cases[] = {
        {"2+", ch("2"), false, MacroTriggerState::capturing("2+2"), {A::updateQuery("2+2")}, false},
        {"", ch("\u00E9"), false, MacroTriggerState::capturing("\u00E9"), {A::updateQuery("\u00E9")}, false},
        {"1", ch("\u0663"), false, MacroTriggerState::capturing("1\u0663"), {A::updateQuery("1\u0663")}, false},
        {"5km-", ch(">"), false, MacroTriggerState::capturing("5km->"), {A::updateQuery("5km->")}, false},
        {"a", ch("("), false, MacroTriggerState::capturing("a("), {A::updateQuery("a(")}, false},
        {"2", ch(" "), true, MacroTriggerState::idle(" "), {cancel}, false},
        {"2", ch("$"), true, MacroTriggerState::idle("$"), {cancel}, false},
        {"2", ch("\u00D7"), true, MacroTriggerState::idle("\u00D7"), {cancel}, false},
        {"2+\u00E9", key(In::backspace), true, MacroTriggerState::capturing("2+"), {A::updateQuery("2+")}, false},
        {"", key(In::backspace), false, MacroTriggerState::idle(), {cancel}, false},
        {"2+2", key(In::acceptKey), true, MacroTriggerState::idle(), {A::make(A::Kind::commit)}, true},
        {"abc", key(In::acceptKey), false, MacroTriggerState::idle(), {cancel}, false},
        {"2", key(In::escape), true, MacroTriggerState::idle(), {cancel}, true},
        {"2", key(In::navigation), true, MacroTriggerState::idle(), {cancel}, false},
        {"2", key(In::other), true, MacroTriggerState::idle(), {cancel}, false},
    };
    for (const auto& c : cases) {
        MacroTriggerStateMachine machine{MacroTriggerState::capturing(c.query)};
        const auto outcome = machine.handle(c.input, c.hasResult);
        EXPECT_EQ(machine.state, c.next) << c.query << " then " << c.input.character;
        EXPECT_EQ(outcome.actions, c.actions) << c.query << " then " << c.input.character;
        EXPECT_EQ(outcome.swallow, c.swallow) << c.query << " then " << c.input.character;
    }
}

TEST(MacroTriggerStateMachineTest, ArrowsAreNavigation) {
    EXPECT_EQ(MacroTriggerInput::from(InlineCaptureKey::makeArrow(InlineCaptureArrow::down)).kind,
              MacroTriggerInput::Kind::navigation);
    EXPECT_EQ(MacroTriggerInput::from(InlineCaptureKey::makeCharacter("q")), ch("q"));
    EXPECT_EQ(MacroTriggerInput::from(InlineCaptureKey::make(InlineCaptureKey::Kind::acceptKey)).kind,
              MacroTriggerInput::Kind::acceptKey);
}

}  // namespace
}  // namespace dravel

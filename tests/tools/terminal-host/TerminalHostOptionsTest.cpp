#include "tools/terminal-host/GhostTextSource.h"
#include "tools/terminal-host/HiddenReasonWording.h"
#include "tools/terminal-host/TerminalHostOptions.h"

#include "Dravel/overlay/OverlayGeometry.h"
#include "Dravel/session/SuggestionSessionReconciler.h"
#include "Dravel/suggestion/SuggestionOverlayBridge.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>

namespace dravel::terminal {
namespace {

using Args = std::vector<std::string>;

TEST(TerminalHostOptionsTest, ReadsTheEngineFlagsAndPassesTheRestToTheApplication) {
    auto options = parseTerminalHostOptions({"--endpoint", "http://127.0.0.1:8080/v1", "-dravel-debug", "--model", "qwen"});
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->endpointURL, "http://127.0.0.1:8080/v1");
    EXPECT_EQ(options->endpointModel, "qwen");
    EXPECT_FALSE(options->useLocalModel);
    EXPECT_EQ(options->applicationArguments, Args{"-dravel-debug"});

    auto local = parseTerminalHostOptions({"--local"});
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->useLocalModel);
}

TEST(TerminalHostOptionsTest, HelpNamesEveryFlagAndTheQuitKeys) {
    ASSERT_TRUE(parseTerminalHostOptions({"--help"})->showHelp);
    ASSERT_TRUE(parseTerminalHostOptions({"-h"})->showHelp);
    const std::string usage = terminalHostUsage();
    for (const char* part : {"--endpoint URL", "--model NAME", "--local", "-dravel-debug", "Ctrl-C", "Ctrl-D", "--help"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}

TEST(TerminalHostOptionsTest, RejectsIncompleteOrInvalidFlagsWithAMessage) {
    struct Case {
        Args arguments;
        std::string messagePart;
    };
    const std::vector<Case> cases = {
        {{"--endpoint"}, "--endpoint needs a value"},
        {{"--endpoint", "http://127.0.0.1:8080/v1"}, "go together"},
        {{"--model", "qwen"}, "go together"},
        {{"--endpoint", "http://127.0.0.1/v1", "--model", "a", "--model", "b"}, "given twice"},
        {{"--endpoint", "http://127.0.0.1/v1", "--model", "a", "--local"}, "cannot be combined"},
        {{"--endpoint", "not a url", "--model", "a"}, "--endpoint: "},
        {{"--verbose"}, "unknown option --verbose"},
        // A mistyped single-dash switch or a stray word is refused, not
        // passed on for the application to ignore.
        {{"-dravel-debgu"}, "unknown option -dravel-debgu"},
        {{"-local"}, "unknown option -local"},
        {{"-dravel-open-settings"}, "unknown option -dravel-open-settings"},
        {{"local"}, "unexpected argument local"},
    };
    for (const auto& c : cases) {
        auto options = parseTerminalHostOptions(c.arguments);
        ASSERT_FALSE(options) << c.messagePart;
        EXPECT_NE(options.error().find(c.messagePart), std::string::npos) << options.error();
    }
}

// A controller with the overlay's shape of state.
struct FakeOverlayState {
    struct Hidden {
        std::string reason;
    };
    struct Visible {
        std::string text;
    };
    std::variant<Hidden, Visible> value;
    const Visible* visibleValue() const { return std::get_if<Visible>(&value); }
    const Hidden* hiddenValue() const { return std::get_if<Hidden>(&value); }
};
struct FakeOverlayController {
    FakeOverlayState current;
    const FakeOverlayState& state() const { return current; }
};
struct EnvironmentWithOverlay {
    FakeOverlayController controller;
    FakeOverlayController& overlayController() { return controller; }
};
struct EnvironmentWithoutOverlay {};

TEST(GhostTextSourceTest, ReadsTheOverlayWhenTheEnvironmentHasOne) {
    EnvironmentWithOverlay environment;
    auto source = makeGhostTextSource(environment);
    std::string ghost = "stale", reason;

    environment.controller.current.value = FakeOverlayState::Visible{" and more"};
    source->read(ghost, reason);
    EXPECT_EQ(ghost, " and more");
    EXPECT_EQ(reason, "");

    environment.controller.current.value = FakeOverlayState::Hidden{"Focus lost."};
    source->read(ghost, reason);
    EXPECT_EQ(ghost, "");
    EXPECT_EQ(reason, "Focus lost.");

    EnvironmentWithoutOverlay bare;
    makeGhostTextSource(bare)->read(ghost, reason);
    EXPECT_EQ(ghost, "");
    EXPECT_FALSE(reason.empty());
}

TEST(HiddenReasonWordingTest, SaysWhyInPlainWordsWithoutRepeatingTheLabel) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Overlay hidden because the completion failed the seam guard.", "the answer did not fit the text at the caret"},
        {"Overlay hidden because a dismissal key was pressed.", "dismissed"},
        {"Overlay hidden because generation failed.", "the engine gave no answer (see the engine line)"},
        {"Overlay hidden while waiting for a word boundary or because the caret is inside a word.",
         "waiting for the word to end"},
        {"Overlay hidden because text after the caret changed (3 -> 4 chars).", "the text after the caret changed"},
        // A reason without a plain form of its own loses the label only.
        {"Overlay hidden because the moon is full.", "the moon is full"},
        {"Overlay hidden.", ""},
        {"Focus lost.", "Focus lost"},
    };
    for (const auto& [reason, plain] : cases) {
        const std::string worded = HiddenReasonWording::plain(reason);
        EXPECT_EQ(worded, plain) << reason;
        EXPECT_EQ(worded.find("Overlay"), std::string::npos) << reason;
        EXPECT_EQ(worded.find("seam"), std::string::npos) << reason;
    }
}

TEST(HiddenReasonWordingTest, EveryReasonTheProgramGivesHasPlainWords) {
    using HideReason = SuggestionOverlayBridge::HideReason;
    namespace reconciler = SuggestionSessionReconciler;
    std::vector<std::string> reasons;
    for (int k = 0; k <= static_cast<int>(HideReason::divergedPrediction); ++k)
        reasons.emplace_back(SuggestionOverlayBridge::text(static_cast<HideReason>(k)));
    for (std::string_view reason : {reconciler::kFocusChangedReason, reconciler::kSelectionReason,
                                    reconciler::kAnchorMismatchReason, reconciler::kDivergedReason,
                                    reconciler::kPartiallyUndoneReason})
        reasons.emplace_back(reason);
    reasons.push_back(reconciler::trailingTextChangedReason(12, 7));
    reasons.push_back(OverlayState{}.hiddenValue()->reason);
    reasons.insert(reasons.end(), {"Overlay not shown because the suggestion was empty.",
                                   "Overlay hidden because the suggestion text was empty.",
                                   "Overlay hidden while the caret is measured on screen."});
    // The pipeline's own terms, which mean nothing on the status line.
    const std::vector<std::string_view> jargon{"Overlay", "overlay", "seam", "anchor", "session", "stale",
                                               "generation", "continuation", "invalidated", "diverged",
                                               "consumed", "idle", "chars", "target", "explicitly", "insertion"};
    for (const std::string& reason : reasons) {
        const std::string worded = HiddenReasonWording::plain(reason);
        EXPECT_FALSE(worded.empty()) << reason;
        for (std::string_view term : jargon) EXPECT_EQ(worded.find(term), std::string::npos) << reason << " -> " << worded;
    }
}

}  // namespace
}  // namespace dravel::terminal

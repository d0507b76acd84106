#include "Dravel/onboarding/DoneStepSummary.h"
#include "Dravel/onboarding/MacroDemoExamples.h"

#include "Dravel/writing/macros/StandardMacroEngine.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using B = SuggestionShortcutBindingSettings;

TEST(DoneStepSummaryTest, AcceptKeySentenceNeverNamesAMissingKey) {
    const B tab = B::tab();
    const B grave{50, {}, "`"};
    struct Row {
        B w;
        FullAcceptanceShortcut f;
        std::string sentence;
    } rows[] = {
        {tab, FullAcceptanceShortcut::key(grave), "Start typing anywhere.\nPress Tab to accept a word, ` for the full suggestion."},
        {tab, FullAcceptanceShortcut::doubleTapOfAcceptWord(),
         "Start typing anywhere.\nPress Tab to accept a word, Tab twice for the full suggestion."},
        {tab, FullAcceptanceShortcut::unbound(), "Start typing anywhere.\nPress Tab to accept."},
        {B::unassigned(), FullAcceptanceShortcut::key(grave), "Start typing anywhere.\nPress ` to accept the full suggestion."},
        {B::unassigned(), FullAcceptanceShortcut::unbound(),
         "Start typing anywhere.\nNo accept key is set yet; choose one in Settings."},
        {B::unassigned(), FullAcceptanceShortcut::doubleTapOfAcceptWord(),
         "Start typing anywhere.\nNo accept key is set yet; choose one in Settings."},
    };
    for (const auto& r : rows) {
        const std::string sentence = DoneStepSummary::acceptKeySentence(r.w, r.f);
        EXPECT_EQ(sentence, r.sentence);
        EXPECT_EQ(sentence.find("None"), std::string::npos);
    }
}

TEST(DoneStepSummaryTest, ModelStatusAndTitleByDownloadState) {
    using S = ModelDownloadState;
    using K = DoneStepSummary::ModelStatus::Kind;
    struct Row {
        std::optional<S> state;
        std::optional<DoneStepSummary::ModelStatus> status;
        std::string title;
    } rows[] = {
        {std::nullopt, std::nullopt, "You're all set"},
        {S::downloading(std::nullopt), DoneStepSummary::ModelStatus{K::downloading, "Downloading your model…", true}, "You're all set"},
        {S::downloading(0.426), DoneStepSummary::ModelStatus{K::downloading, "Downloading your model… 43%", true}, "You're all set"},
        {S::downloading(0.996), DoneStepSummary::ModelStatus{K::downloading, "Downloading your model… 100%", true}, "You're all set"},
        {S::paused(0.5), DoneStepSummary::ModelStatus{K::paused, "Model download paused (50%)", false}, "You're all set"},
        {S::paused(std::nullopt), DoneStepSummary::ModelStatus{K::paused, "Model download paused", false}, "You're all set"},
        {S::idle(),
         DoneStepSummary::ModelStatus{K::notDownloaded, "No model downloaded yet: suggestions start once it is.", false},
         "You're all set"},
        {S::downloaded(), DoneStepSummary::ModelStatus{K::ready, "Your model is ready", false}, "You're all set"},
        {S::failed("Network unreachable"),
         DoneStepSummary::ModelStatus{K::failed, "Your model didn't download: Network unreachable", false}, "Almost there"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(DoneStepSummary::modelStatus(r.state), r.status);
        EXPECT_EQ(DoneStepSummary::title(r.state), r.title);
    }
}

TEST(MacroDemoExamplesTest, RealMacrosInTheirOrderAndNothingWithoutEvaluators) {
    const MacroEngine engine = makeStandardMacroEngine(MacroEnvironment{
        .now = [] { return platform::WallTime(std::chrono::seconds(1781000000)); },
        .calendar = platform::Calendar("gregorian", "UTC", "en_US"),
        .locale = "en_US",
        .randomSource = [](std::int64_t low, std::int64_t) { return low; },
        .uuidSource = [] { return std::string("00000000-0000-0000-0000-000000000000"); }});
    const auto examples = makeMacroDemoExamples(engine);
    ASSERT_EQ(examples.size(), 8u);
    EXPECT_EQ(examples[0], (MacroDemoExample{"Math", "5+5=", "10"}));
    EXPECT_EQ(examples[4].result, "1024");
    EXPECT_EQ(examples[3].category, "Date");
    EXPECT_EQ(examples[7].input, "next-fri");
    for (const auto& example : examples) EXPECT_FALSE(example.result.empty()) << example.input;
    EXPECT_TRUE(makeMacroDemoExamples(MacroEngine{}).empty());
}

}  // namespace
}  // namespace dravel

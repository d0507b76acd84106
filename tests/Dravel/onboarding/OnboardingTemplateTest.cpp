#include "Dravel/onboarding/OnboardingTemplate.h"
#include "Dravel/onboarding/ResolvedTemplatePlan.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using T = OnboardingTemplate;
using E = SuggestionEngineKind;
constexpr std::uint64_t GiB = 1ull << 30;

TEST(OnboardingTemplateTest, PlansForEveryTemplateAndEngine) {
    struct Row {
        T t;
        const char* file;
        SuggestionWordCountPreset preset;
        bool clipboard;
    } rows[] = {{T::quick, "Qwen3.5-0.8B-Base.i1-Q6_K.gguf", SuggestionWordCountPreset::twoToFour, false},
                {T::everyday, "gemma-4-E2B.i1-Q6_K.gguf", SuggestionWordCountPreset::fourToSeven, true},
                {T::powerful, "gemma-4-E4B.i1-Q4_K_M.gguf", SuggestionWordCountPreset::twelveToTwenty, true},
                {T::custom, "gemma-4-E2B.i1-Q6_K.gguf", SuggestionWordCountPreset::fourToSeven, true}};
    for (const auto& r : rows) {
        for (E engine : kAllSuggestionEngineKinds) {
            ResolvedTemplatePlan plan(r.t, engine);
            EXPECT_EQ(plan.engine, engine);
            EXPECT_EQ(plan.wordCountPreset, r.preset);
            EXPECT_EQ(plan.enablesClipboardContext, r.clipboard);
            EXPECT_FALSE(plan.enablesFastMode);
            EXPECT_FALSE(plan.enablesMultiLine);
            if (engine == E::appleIntelligence) {
                EXPECT_FALSE(plan.modelToDownload) << rawValue(r.t);
            } else {
                ASSERT_TRUE(plan.modelToDownload) << rawValue(r.t);
                EXPECT_EQ(plan.modelToDownload->filename, r.file);
            }
        }
    }
}

TEST(OnboardingTemplateTest, AvailabilityAtTheMemoryThresholds) {
    const std::string slow4 = "Uses a ~4.5 GB model, which may run slowly on this Mac.";
    struct Row {
        std::uint64_t memory;
        E engine;
        T recommended;
        std::optional<std::string> everyday, powerful;
        bool powerfulDisabled;
    } rows[] = {
        {8 * GiB, E::llamaOpenSource, T::everyday, std::nullopt,
         "Uses a ~5.0 GB model; may run slowly with less than 16 GB of memory.", false},
        {8 * GiB - 1, E::llamaOpenSource, T::quick, slow4, "Needs more memory than this Mac has (uses a ~5.0 GB model).",
         true},
        {16 * GiB, E::llamaOpenSource, T::everyday, std::nullopt, std::nullopt, false},
        {4 * GiB, E::appleIntelligence, T::everyday, std::nullopt, std::nullopt, false},
        {4 * GiB, E::openAICompatible, T::quick, std::nullopt, std::nullopt, false},
    };
    for (const auto& r : rows) {
        int recommendedCount = 0;
        for (T t : kAllOnboardingTemplates) {
            const auto a = availability(t, r.memory, r.engine);
            recommendedCount += a.isRecommended;
            EXPECT_EQ(a.isRecommended, t == r.recommended) << rawValue(t) << " at " << r.memory;
        }
        EXPECT_EQ(recommendedCount, 1);
        EXPECT_EQ(availability(T::everyday, r.memory, r.engine).warning, r.everyday) << r.memory;
        EXPECT_EQ(availability(T::custom, r.memory, r.engine).warning, r.everyday) << r.memory;
        EXPECT_EQ(availability(T::powerful, r.memory, r.engine).warning, r.powerful) << r.memory;
        EXPECT_EQ(availability(T::powerful, r.memory, r.engine).isDisabled, r.powerfulDisabled) << r.memory;
        EXPECT_EQ(availability(T::quick, r.memory, r.engine), (OnboardingTemplateAvailability{r.recommended == T::quick, false, {}}));
    }
}

TEST(OnboardingTemplateTest, LabelsRowsRawValuesAndTheGate) {
    EXPECT_EQ(modelSizeLabel(T::quick), "~0.8 GB");
    EXPECT_EQ(modelSizeLabel(T::everyday), "~4.5 GB");
    EXPECT_EQ(modelSizeLabel(T::powerful), "~5.0 GB");
    EXPECT_EQ(onboardingTemplate("quick"), T::quick);
    EXPECT_FALSE(onboardingTemplate("Quick"));
    EXPECT_FALSE(catalogModel("missing.gguf"));
    const auto rows = featureRows(T::quick);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].value.detail, "2-4 words");
    EXPECT_EQ(rows[2].value.kind, OnboardingTemplateFeatureValue::Kind::disabled);
    EXPECT_EQ(featureRows(T::powerful)[0].value.detail, "12-20 words");

    using S = ModelDownloadState;
    const ResolvedTemplatePlan local(T::everyday, E::llamaOpenSource);
    const ResolvedTemplatePlan apple(T::everyday, E::appleIntelligence);
    struct Gate {
        std::optional<ResolvedTemplatePlan> plan;
        std::optional<S> state;
        bool open;
    } gates[] = {{std::nullopt, std::nullopt, true},   {apple, std::nullopt, true},
                 {local, std::nullopt, false},        {local, S::downloading(std::nullopt), true},
                 {local, S::downloaded(), true},      {local, S::paused(0.5), false},
                 {local, S::failed("x"), false},      {local, S::idle(), false}};
    for (const auto& g : gates) EXPECT_EQ(templateStepCanContinue(g.plan, g.state), g.open);
}

}  // namespace
}  // namespace dravel

#include "OnboardingFixture.h"

#include "Dravel/onboarding/ui/WelcomeStepViews.h"
#include "Dravel/settings/SuggestionSettingsModel.h"

namespace dravel {
namespace {

using namespace platform::ui;
using S = ModelDownloadState::Kind;

class TemplateApplicationTest : public OnboardingFixture {
protected:
    void openAtTemplate(std::uint64_t memory = 16 * GiB) {
        grantAccessibility();
        defaults.setInteger(OnboardingProgress::progressStepKey, 2);
        openWelcome(memory);
    }
    const DownloadableRuntimeModel& catalogue(std::size_t i) { return DownloadableRuntimeModel::catalog()[i]; }
    bool transferStarted(const DownloadableRuntimeModel& m) {
        return env().modelDownloadManager().transferTable.get().state(m.downloadURL).has_value();
    }
};

TEST_F(TemplateApplicationTest, AnEngineChangeNeverReappliesATemplateTheNewEngineCannotRun) {
    openAtTemplate(4 * GiB);
    flow().selectEngine(SuggestionEngineKind::appleIntelligence);
    flow().selectTemplate(OnboardingTemplate::powerful);
    EXPECT_EQ(settings().selectedWordCountPreset().get(), SuggestionWordCountPreset::twelveToTwenty);
    EXPECT_EQ(settings().selectedEngine().get(), SuggestionEngineKind::appleIntelligence);

    // The local engine cannot run the largest model under 8 GiB: the choice
    // is dropped, no setting is written and nothing downloads.
    flow().selectEngine(SuggestionEngineKind::llamaOpenSource);
    ui.flush();
    EXPECT_FALSE(flow().selectedTemplate());
    EXPECT_EQ(settings().selectedEngine().get(), SuggestionEngineKind::appleIntelligence);
    EXPECT_FALSE(transferStarted(catalogue(3)));
    EXPECT_EQ(continueButton().title(), "Set up later");
    EXPECT_FALSE(id("onboarding.template.powerful.choose").isEnabled());

    // A template the new engine runs is applied again for it.
    flow().selectTemplate(OnboardingTemplate::quick);
    flow().selectEngine(SuggestionEngineKind::appleIntelligence);
    flow().selectEngine(SuggestionEngineKind::llamaOpenSource);
    EXPECT_EQ(flow().selectedTemplate(), OnboardingTemplate::quick);
    EXPECT_EQ(settings().selectedEngine().get(), SuggestionEngineKind::llamaOpenSource);
    EXPECT_TRUE(transferStarted(catalogue(0)));
    pumpUntil([&] { return !env().modelDownloadManager().hasLiveTransfer(catalogue(0)); });
}

TEST_F(TemplateApplicationTest, AnInstalledPlannedModelIsSelectedWhenThePlanIsApplied) {
    build();
    writeFile(modelsFolder() / catalogue(0).filename, dravel::testing::fakeGGUF(4096, 'q'));
    writeFile(modelsFolder() / "other.gguf", dravel::testing::fakeGGUF(4096, 'o'));
    env().modelDownloadManager().refreshInstalledModels();
    env().runtimeManager().refreshAvailableModels();
    env().runtimeModel().updateSelectedModel("other.gguf");
    ASSERT_EQ(env().runtimeModel().selectedModelFilename().get(), "other.gguf");
    openAtTemplate();

    ASSERT_TRUE(click("onboarding.template.quick.choose"));
    EXPECT_EQ(hub.fileRequests(), 0u) << "an installed model is not downloaded again";
    EXPECT_EQ(flow().templateDownloadState()->kind, S::downloaded);
    ASSERT_TRUE(pumpUntil([&] { return env().runtimeModel().selectedModelFilename().get() == catalogue(0).filename; }));
    EXPECT_TRUE(continueButton().isEnabled());
}

TEST_F(TemplateApplicationTest, AFailedDownloadClosesTheStepAndTheDoneStepOffersARetry) {
    hub.failFiles(true);
    openAtTemplate();
    ASSERT_TRUE(click("onboarding.template.everyday.choose"));
    ASSERT_TRUE(pumpUntil([&] { return flow().templateDownloadState()->kind == S::failed; }));
    EXPECT_FALSE(continueButton().isEnabled());
    EXPECT_EQ(continueButton().helpText(), "Hang on while your model starts downloading.");
    EXPECT_TRUE(id("onboarding.template.everyday.download").exists());

    // Reached anyway (the download failed after the user moved on).
    flow().go(WelcomeStep::done);
    ui.flush();
    EXPECT_EQ(id(DoneStepContent::titleIdentifier).text(), "Almost there");
    EXPECT_FALSE(shows("You're all set"));
    EXPECT_NE(id(DoneStepContent::statusIdentifier).text().find("Your model didn't download: "), std::string::npos);
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        ui.setColorScheme(scheme);
        ui.flush();
        render(std::string("onboarding-done-failed-") + (scheme == ColorScheme::dark ? "dark" : "light"));
    }

    const std::size_t before = hub.fileRequests();
    hub.failFiles(false);
    ASSERT_TRUE(click(DoneStepContent::retryIdentifier));
    ASSERT_TRUE(pumpUntil([&] { return flow().templateDownloadState()->kind == S::downloaded; }));
    EXPECT_GT(hub.fileRequests(), before);
    EXPECT_EQ(id(DoneStepContent::titleIdentifier).text(), "You're all set");
    EXPECT_FALSE(find(Query::id(DoneStepContent::retryIdentifier)));
}

TEST_F(TemplateApplicationTest, AReturningUserKeepingTheirSettingsChangesNothing) {
    defaults.setInteger(OnboardingProgress::completedVersionKey, 2);
    build();
    settings().setSelectedWordCountPreset(SuggestionWordCountPreset::sevenToTwelve);
    openAtTemplate();
    ASSERT_TRUE(click("onboarding.template.custom.choose"));
    EXPECT_EQ(settings().selectedWordCountPreset().get(), SuggestionWordCountPreset::sevenToTwelve);
    EXPECT_EQ(hub.fileRequests(), 0u);
    for (const auto& m : DownloadableRuntimeModel::catalog()) EXPECT_FALSE(transferStarted(m)) << m.filename;
}

TEST_F(TemplateApplicationTest, TheDoneSentenceNeverSaysPressNone) {
    build();
    settings().shortcuts().clearAcceptanceBinding();
    settings().shortcuts().clearFullAcceptanceShortcut();
    defaults.setInteger(OnboardingProgress::progressStepKey, 5);
    openWelcome();
    EXPECT_EQ(id(DoneStepContent::sentenceIdentifier).text(),
              "Start typing anywhere.\nNo accept key is set yet; choose one in Settings.");
    settings().shortcuts().resetFullAcceptanceShortcut();
    ui.flush();
    EXPECT_EQ(id(DoneStepContent::sentenceIdentifier).text(), "Start typing anywhere.\nPress ` to accept the full suggestion.");
    EXPECT_FALSE(find(Query::id(DoneStepContent::statusIdentifier))) << "no plan, no status line";
}

}  // namespace
}  // namespace dravel

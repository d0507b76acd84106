#include "OnboardingFixture.h"

#include "Dravel/onboarding/ui/TemplateCard.h"
#include "Dravel/onboarding/ui/WelcomeStepViews.h"
#include "Dravel/settings/SuggestionSettingsModel.h"

#include <algorithm>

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
    // The model a template's plan fetches with the local engine.
    static DownloadableRuntimeModel planned(OnboardingTemplate t) { return *catalogModel(modelFilename(t)); }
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

    // A template the new engine runs is applied again for it, still
    // fetching nothing by itself.
    flow().selectTemplate(OnboardingTemplate::quick);
    flow().selectEngine(SuggestionEngineKind::appleIntelligence);
    flow().selectEngine(SuggestionEngineKind::llamaOpenSource);
    EXPECT_EQ(flow().selectedTemplate(), OnboardingTemplate::quick);
    EXPECT_EQ(settings().selectedEngine().get(), SuggestionEngineKind::llamaOpenSource);
    EXPECT_FALSE(transferStarted(catalogue(0)));
    EXPECT_EQ(hub.requests(), 0u);
}

// Nothing large is fetched without the user's yes: choosing a template, an
// engine or "Set up later" sends no request to the hub; only the chosen
// card's button, which says what it fetches and how large it is, does.
TEST_F(TemplateApplicationTest, NothingIsFetchedUntilTheButtonThatSaysWhatAndHowLarge) {
    openAtTemplate();
    for (OnboardingTemplate t : kAllOnboardingTemplates) {
        ASSERT_TRUE(click(TemplateCard::identifier(t) + ".choose")) << rawValue(t);
        EXPECT_EQ(continueButton().title(), "Set up later") << "the step never waits for a download nobody asked for";
        EXPECT_TRUE(continueButton().isEnabled());
    }
    flow().selectEngine(SuggestionEngineKind::appleIntelligence);
    flow().selectEngine(SuggestionEngineKind::llamaOpenSource);
    ui.flush();
    EXPECT_EQ(hub.requests(), 0u);
    for (const auto& m : DownloadableRuntimeModel::catalog()) EXPECT_FALSE(transferStarted(m)) << m.filename;

    ASSERT_TRUE(click(TemplateCard::identifier(OnboardingTemplate::everyday) + ".choose"));
    const auto download = id(TemplateCard::downloadIdentifier(OnboardingTemplate::everyday));
    EXPECT_EQ(download.title(), "Download " + planned(OnboardingTemplate::everyday).displayName + " (~4.5 GB)");
    EXPECT_FALSE(find(Query::id(TemplateCard::downloadIdentifier(OnboardingTemplate::quick))))
        << "only the chosen card offers its download";
    ASSERT_TRUE(download.click());
    ui.flush();
    EXPECT_TRUE(transferStarted(planned(OnboardingTemplate::everyday)));
    EXPECT_EQ(continueButton().title(), "Continue");
    ASSERT_TRUE(pumpUntil([&] { return flow().templateDownloadState()->kind == S::downloaded; }));
    EXPECT_GT(hub.fileRequests(), 0u);
    EXPECT_FALSE(find(Query::id(TemplateCard::downloadIdentifier(OnboardingTemplate::everyday))));
}

// "Set up later" changes no setting (the clipboard, a privacy setting, stays
// off) and fetches nothing.
TEST_F(TemplateApplicationTest, SetUpLaterChangesNoSettingAndFetchesNothing) {
    openAtTemplate();
    const auto before = defaults.keys();
    EXPECT_EQ(continueButton().title(), "Set up later");
    ASSERT_TRUE(click("onboarding.navigation.continue"));
    EXPECT_EQ(flow().step(), WelcomeStep::personalize);
    EXPECT_FALSE(flow().selectedTemplate());
    EXPECT_FALSE(settings().isClipboardContextEnabled().get());
    for (const auto& key : defaults.keys())
        EXPECT_TRUE(key == OnboardingProgress::progressStepKey ||
                    std::find(before.begin(), before.end(), key) != before.end())
            << key << " was written";
    EXPECT_EQ(hub.requests(), 0u);
    for (const auto& m : DownloadableRuntimeModel::catalog()) EXPECT_FALSE(transferStarted(m)) << m.filename;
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
    ASSERT_TRUE(click(TemplateCard::downloadIdentifier(OnboardingTemplate::everyday)));
    ASSERT_TRUE(pumpUntil([&] { return flow().templateDownloadState()->kind == S::failed; }));
    EXPECT_EQ(continueButton().title(), "Set up later");
    EXPECT_TRUE(continueButton().isEnabled());
    EXPECT_TRUE(id("onboarding.template.everyday.download").exists());
    const std::string retry = "Retry Download of " + planned(OnboardingTemplate::everyday).displayName + " (~4.5 GB)";
    EXPECT_EQ(id(TemplateCard::downloadIdentifier(OnboardingTemplate::everyday)).title(), retry);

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
    EXPECT_EQ(id(DoneStepContent::retryIdentifier).title(), retry);
    ASSERT_TRUE(click(DoneStepContent::retryIdentifier));
    ASSERT_TRUE(pumpUntil([&] { return flow().templateDownloadState()->kind == S::downloaded; }));
    EXPECT_GT(hub.fileRequests(), before);
    EXPECT_EQ(id(DoneStepContent::titleIdentifier).text(), "You're all set");
    EXPECT_FALSE(find(Query::id(DoneStepContent::retryIdentifier)));
}

// However long the reason a download failed, it wraps within the page: no
// view of the done step reaches past the window's sides.
TEST_F(TemplateApplicationTest, ALongDownloadErrorWrapsWithinThePage) {
    const std::string reason =
        "Couldn't verify the download of the model file: the model hub could not be reached because the name of its "
        "server could not be resolved. Check that this computer is online, or that a proxy lets it through, and try "
        "again.";
    openAtTemplate();
    ASSERT_TRUE(click("onboarding.template.everyday.choose"));
    auto table = env().modelDownloadManager().transferTable.get();
    table.restoreFailed(planned(OnboardingTemplate::everyday), reason);
    env().modelDownloadManager().transferTable.set(table);
    flow().go(WelcomeStep::done);
    ui.flush();
    const auto status = id(DoneStepContent::statusIdentifier);
    EXPECT_TRUE(status.find(Query::withText("Your model didn't download: " + reason)));
    const platform::Rect page = window().frame();
    for (const NodeRef& node : inspect.findAll(window(), Query{})) {
        const platform::Rect f = node.screenFrame();
        if (f.isNull() || f.width() <= 0) continue;
        EXPECT_GE(f.minX(), page.minX() - 0.5) << node.identifier() << " " << node.text();
        EXPECT_LE(f.maxX(), page.maxX() + 0.5) << node.identifier() << " " << node.text();
    }
    EXPECT_GT(status.screenFrame().height(), 60) << "the reason runs over several lines";
    render("onboarding-done-long-error");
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

// The welcome window as a real X11 window under a private Xvfb server, with
// the model hub on a loopback server of the test's own: "Set up later" by a
// click fetches nothing, the window keeps one frame from step to step, and a
// long download error wraps inside it.

#include "tests/Platform/x11/X11DesktopFixture.h"

#include "Dravel/app/AppDelegate.h"
#include "Dravel/models/ModelDownloadManager.h"
#include "Dravel/onboarding/OnboardingProgress.h"
#include "Dravel/onboarding/OnboardingTemplate.h"
#include "Dravel/onboarding/WelcomeFlowModel.h"
#include "Dravel/onboarding/ui/TemplateCard.h"
#include "Dravel/onboarding/ui/WelcomeCoordinator.h"
#include "Dravel/onboarding/ui/WelcomeStepViews.h"
#include "Dravel/settings/SuggestionSettingsModel.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/loginitem/LoginItemRegistration.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/Renderer.h"
#include "Platform/ui/Window.h"

#include "tests/support/http/OriginRoutedHTTPClient.h"
#include "tests/support/logging/TestLogging.h"
#include "tests/support/models/LoopbackCatalogueHub.h"

#include <unistd.h>

#include <filesystem>
#include <random>
#include <stdexcept>

namespace dravel {
namespace {

using namespace platform;
using namespace platform::ui;

class X11OnboardingWindowTest : public testing::X11DesktopFixture {
protected:
    void SetUp() override {
        X11DesktopFixture::SetUp();
        if (HasFatalFailure()) return;
        testing::bootstrapTestLoggingOnce();
        home = std::filesystem::temp_directory_path() / ("dravel-x11-onboarding-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(home);
        routed = std::make_unique<testing::OriginRoutedHTTPClient>(world->services(::getpid()).http,
                                                                   "https://huggingface.co", hub.origin());
        // The welcome window opens where a user left off: on the template step.
        defaults.setInteger(OnboardingProgress::progressStepKey, 2);
        delegate = std::make_unique<AppDelegate>(
            AppContext{ProcessInfo({"Dravel"}, {{"HOME", home.string()}, {"XDG_DATA_HOME", (home / "data").string()}}),
                       BundleInfo::main(), world->clock(), world->runLoop(), defaults, loginItem,
                       world->services(::getpid()).replacing(*routed, nullptr, nullptr)});
    }
    void TearDown() override {
        delegate.reset();
        routed.reset();
        X11DesktopFixture::TearDown();
        std::error_code error;
        std::filesystem::remove_all(home, error);
    }
    WelcomeCoordinator& coordinator() { return delegate->environment().welcomeCoordinator(); }
    WelcomeFlowModel& flow() { return *coordinator().flow(); }
    Window& window() { return *coordinator().welcomeWindow(); }
    Inspector inspect() { return Inspector(world->ui()); }
    NodeRef must(const std::string& identifier) {
        auto found = inspect().find(window(), Query::id(identifier));
        if (!found) throw std::runtime_error("no view " + identifier);
        return *found;
    }
    // A click of the pointer (XTest) at the middle of a control.
    void clickOn(const std::string& identifier) {
        const Point at = pixelCentre(must(identifier).screenFrame());
        probe->click(at.x, at.y);
    }
    // The window on the screen: its X window once it shows what it holds.
    xcb_window_t showWelcome() {
        coordinator().showWelcome();
        x11::X11Window* x = shown(window());
        EXPECT_NE(x, nullptr);
        return x ? x->id() : 0;
    }

    std::filesystem::path home;
    testing::LoopbackCatalogueHub hub{testing::fakeGGUF(64 * 1024, 'a')};
    std::unique_ptr<testing::OriginRoutedHTTPClient> routed;
    InMemoryDefaults defaults;
    InMemoryLoginItem loginItem;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(X11OnboardingWindowTest, SetUpLaterByAClickFetchesNothingAndTheFrameHoldsStill) {
    const xcb_window_t id = showWelcome();
    ASSERT_NE(id, 0u);
    const auto geometry = probe->geometry(id);
    ASSERT_TRUE(geometry);
    const Rect frame = window().frame();

    ASSERT_EQ(must("onboarding.navigation.continue").title(), "Set up later");
    clickOn("onboarding.navigation.continue");
    ASSERT_TRUE(pump([&] { return flow().step() == WelcomeStep::personalize; }));
    EXPECT_FALSE(flow().selectedTemplate());
    // No setting changed (the clipboard stays private), and not one request
    // to the hub.
    EXPECT_FALSE(delegate->environment().suggestionSettings().isClipboardContextEnabled().get());
    settleEvents();
    EXPECT_EQ(hub.requests(), 0u);
    for (const auto& m : DownloadableRuntimeModel::catalog())
        EXPECT_FALSE(delegate->environment().modelDownloadManager().transferTable.get().state(m.downloadURL))
            << m.filename;

    // Back and forth, the window keeps its frame on the screen.
    clickOn("onboarding.navigation.back");
    ASSERT_TRUE(pump([&] { return flow().step() == WelcomeStep::templateStep; }));
    clickOn("onboarding.navigation.continue");
    ASSERT_TRUE(pump([&] { return flow().step() == WelcomeStep::personalize; }));
    settleEvents();
    EXPECT_EQ(window().frame(), frame);
    EXPECT_EQ(probe->geometry(id), geometry);
    EXPECT_EQ(hub.requests(), 0u);
}

TEST_F(X11OnboardingWindowTest, ALongDownloadErrorWrapsInsideTheWindow) {
    const xcb_window_t id = showWelcome();
    ASSERT_NE(id, 0u);
    const std::string reason =
        "Couldn't verify the download of the model file: the model hub could not be reached because the name of its "
        "server could not be resolved. Check that this computer is online, or that a proxy lets it through, and try "
        "again.";
    flow().selectTemplate(OnboardingTemplate::everyday);
    ModelDownloadManager& downloads = delegate->environment().modelDownloadManager();
    auto table = downloads.transferTable.get();
    const DownloadableRuntimeModel model = *catalogModel(modelFilename(OnboardingTemplate::everyday));
    table.restoreFailed(model, reason);
    downloads.transferTable.set(table);
    flow().go(WelcomeStep::done);
    ASSERT_TRUE(pump([&] { return inspect().find(window(), Query::id(DoneStepContent::statusIdentifier)).has_value(); }));
    ASSERT_NE(shown(window()), nullptr);

    // Every view of the page lies within the window's sides, and the reason
    // runs over several lines.
    const Rect page = window().frame();
    for (const NodeRef& node : inspect().findAll(window(), Query{})) {
        const Rect f = node.screenFrame();
        if (f.isNull() || f.width() <= 0) continue;
        EXPECT_GE(f.minX(), page.minX() - 0.5) << node.identifier() << " " << node.text();
        EXPECT_LE(f.maxX(), page.maxX() + 0.5) << node.identifier() << " " << node.text();
    }
    EXPECT_GT(must(DoneStepContent::statusIdentifier).screenFrame().height(), 60);
    const NodeRef retry = must(DoneStepContent::retryIdentifier);
    EXPECT_EQ(retry.title(), "Retry Download of " + model.displayName + " (~4.5 GB)");

    // What the server shows is the page as laid out, nothing cut off: the
    // window's pixels are the renderer's.
    auto onScreen = probe->image(id);
    ASSERT_TRUE(onScreen);
    Renderer renderer(world->ui());
    auto drawn = renderer.drawWindow(window(), 1, WindowFrame::byDesktop);
    ASSERT_TRUE(drawn);
    EXPECT_LT(testing::differingPixels(*onScreen, *drawn, 6), onScreen->width * onScreen->height / 200);
    const std::filesystem::path samples = DRAVEL_X11_SAMPLE_DIR;
    std::filesystem::create_directories(samples);
    (void)renderer.writePNG(*onScreen, samples / "onboarding-done-long-error-on-x11.png");
    EXPECT_EQ(hub.requests(), 0u);
}

}  // namespace
}  // namespace dravel

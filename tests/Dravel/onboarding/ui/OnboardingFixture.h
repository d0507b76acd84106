#pragma once

// The whole application on the simulated desktop with a home folder of its
// own, its HTTP to the model hub led to a loopback hub that serves the
// catalogue's files, for the welcome window's tests. Downloads run on real
// threads: `pumpUntil` lets real time pass while the manual clock moves.

#include "Dravel/app/AppDelegate.h"
#include "Dravel/base/LoggingConfiguration.h"
#include "Dravel/models/catalog/DownloadableRuntimeModel.h"
#include "Dravel/onboarding/OnboardingProgress.h"
#include "Dravel/onboarding/WelcomeFlowModel.h"
#include "Dravel/onboarding/ui/WelcomeCoordinator.h"

#include "Platform/crypto/Crypto.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/log/SystemLog.h"
#include "Platform/sim/SimWorld.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/Renderer.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"
#include "tests/support/http/OriginRoutedHTTPClient.h"
#include "tests/support/http/TestHTTPServer.h"

#include "tests/support/logging/TestLogging.h"
#include "tests/support/models/LoopbackCatalogueHub.h"
#include "tests/support/runloop/RealTimePump.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>

namespace dravel {

// The model hub on 127.0.0.1 for the catalogue's files: each is listed with
// its size and digest and served whole, unless told to fail.
class OnboardingFixture : public ::testing::Test {
protected:
    static constexpr std::uint64_t GiB = 1ull << 30;

    void SetUp() override {
        dravel::testing::bootstrapTestLoggingOnce();
        home = std::filesystem::temp_directory_path() / ("dravel-onboarding-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(home);
        world.permissions().setAccessibility(false);
    }
    void TearDown() override {
        delegate.reset();
        ui.flush();
        std::error_code error;
        std::filesystem::remove_all(home, error);
    }

    // Builds the application (not launched) on a machine of `memory` bytes.
    void build(std::uint64_t memory = 16 * GiB) {
        delegate = std::make_unique<AppDelegate>(AppContext{
            platform::ProcessInfo({"Dravel"}, {{"HOME", home.string()}, {"XDG_DATA_HOME", (home / "data").string()}}),
            platform::BundleInfo::main(), clock, runLoop, defaults, loginItem, world.services(4242).replacing(routed, nullptr, nullptr)});
        coordinator().services().physicalMemoryBytes = [memory] { return memory; };
    }
    void openWelcome(std::uint64_t memory = 16 * GiB) {
        if (!delegate) build(memory);
        coordinator().showWelcome();
        ui.flush();
    }

    DravelAppEnvironment& env() { return delegate->environment(); }
    WelcomeCoordinator& coordinator() { return env().welcomeCoordinator(); }
    WelcomeFlowModel& flow() { return *coordinator().flow(); }
    SuggestionSettingsModel& settings() { return env().suggestionSettings(); }
    platform::ui::Window& window() { return *coordinator().welcomeWindow(); }
    std::filesystem::path modelsFolder() { return env().modelDownloadManager().runtimeDirectoryURL(); }

    std::optional<platform::ui::NodeRef> find(const platform::ui::Query& q) { return inspect.find(window(), q); }
    platform::ui::NodeRef must(const platform::ui::Query& q) { return platform::ui::testing::mustFind(inspect, window(), q); }
    platform::ui::NodeRef id(const std::string& identifier) { return must(platform::ui::Query::id(identifier)); }
    bool shows(const std::string& text) { return find(platform::ui::Query::withText(text)).has_value(); }
    bool click(const std::string& identifier) {
        auto result = id(identifier).click();
        ui.flush();
        return result.has_value();
    }
    platform::ui::NodeRef continueButton() { return id("onboarding.navigation.continue"); }
    std::int64_t storedStep() { return defaults.integer(OnboardingProgress::progressStepKey); }
    void grantAccessibility() {
        world.permissions().setAccessibility(true);
        if (!delegate) return;
        env().permissionManager().refresh();
        ui.flush();
    }

    bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(60)) {
        return dravel::testing::pumpUntil(runLoop, clock, done, deadline, [this] { ui.flush(); });
    }

    void render(const std::string& name, std::optional<std::uint64_t> node = std::nullopt) {
        platform::ui::Renderer renderer(ui);
        auto bitmap = node ? renderer.drawNode(*window().host(), *node, 1) : renderer.drawWindow(window(), 1);
        ASSERT_TRUE(bitmap) << name;
        std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
        ASSERT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / (name + ".png")));
    }

    static void writeFile(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::filesystem::path home;
    sim::SimWorld world;
    platform::ManualClock& clock = world.manualClock();
    platform::RunLoop& runLoop = world.runLoop();
    platform::ui::UIRuntime& ui = world.ui();
    platform::ui::Inspector inspect{ui};
    platform::InMemoryDefaults defaults;
    platform::InMemoryLoginItem loginItem;
    dravel::testing::LoopbackCatalogueHub hub{dravel::testing::fakeGGUF(256 * 1024, 'a')};
    dravel::testing::OriginRoutedHTTPClient routed{world.services(4242).http, "https://huggingface.co", hub.origin()};
    std::unique_ptr<AppDelegate> delegate;
};

}  // namespace dravel

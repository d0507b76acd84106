#pragma once

// The whole application on the simulated desktop with a home folder of its
// own (so the models folder and LM Studio's folder are the test's), its
// settings window open on the Engine & Model pane. The HTTP peers and the
// local runtime really run on other threads: `pumpUntil` lets real time pass
// while the manual clock moves along.

#include "Dravel/app/AppDelegate.h"
#include "Dravel/base/LoggingConfiguration.h"
#include "Dravel/ui/settings/SettingsCoordinator.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/log/SystemLog.h"
#include "Platform/sim/SimWorld.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"

#include "tests/support/logging/TestLogging.h"
#include "tests/support/runloop/RealTimePump.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>

namespace dravel {

class EnginePaneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dravel::testing::bootstrapTestLoggingOnce();
        home = std::filesystem::temp_directory_path() /
               ("dravel-engine-pane-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(home);
    }
    void TearDown() override {
        delegate.reset();
        ui.flush();
        std::error_code error;
        std::filesystem::remove_all(home, error);
    }

    virtual platform::PlatformServices platformServices() { return world.services(4242); }

    void launch() {
        delegate = std::make_unique<AppDelegate>(AppContext{platform::ProcessInfo({"Dravel"}, {{"HOME", home.string()}}),
                                                            platform::BundleInfo::main(), clock, runLoop, defaults,
                                                            loginItem, platformServices()});
    }
    // The settings window on the Engine & Model pane.
    void openPane() {
        if (!delegate) launch();
        delegate->showSettingsWindow();
        ui.flush();
        ASSERT_TRUE(must(platform::ui::Query::id("settings.category.engineAndModel")).click());
        ui.flush();
    }
    void closeWindow() {
        window().close();
        ui.flush();
    }

    DravelAppEnvironment& env() { return delegate->environment(); }
    SuggestionSettingsModel& settings() { return env().suggestionSettings(); }
    platform::ui::Window& window() { return *env().settingsCoordinator().window(); }
    std::optional<platform::ui::NodeRef> find(const platform::ui::Query& q) { return inspect.find(window(), q); }
    platform::ui::NodeRef must(const platform::ui::Query& q) { return platform::ui::testing::mustFind(inspect, window(), q); }
    platform::ui::NodeRef id(const std::string& identifier) { return must(platform::ui::Query::id(identifier)); }
    bool shows(const std::string& text) { return find(platform::ui::Query::withText(text)).has_value(); }
    // The picker or control titled `title`.
    platform::ui::NodeRef control(const std::string& title, platform::ui::NodeKind kind) {
        return must(platform::ui::Query{.text = title, .kind = kind});
    }

    bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(60)) {
        return dravel::testing::pumpUntil(runLoop, clock, done, deadline, [this] { ui.flush(); });
    }

    static void writeFile(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string readFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path home;
    sim::SimWorld world;
    platform::ManualClock& clock = world.manualClock();
    platform::RunLoop& runLoop = world.runLoop();
    platform::ui::UIRuntime& ui = world.ui();
    platform::ui::Inspector inspect{ui};
    platform::InMemoryDefaults defaults;
    platform::InMemoryLoginItem loginItem;
    std::unique_ptr<AppDelegate> delegate;
};

}  // namespace dravel

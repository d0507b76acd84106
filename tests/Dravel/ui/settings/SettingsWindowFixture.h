#pragma once

// The whole application on the simulated desktop with its settings window:
// open it, pick a category, find and read its nodes, type keys into it.

#include "Dravel/app/AppDelegate.h"
#include "Dravel/base/LoggingConfiguration.h"
#include "Dravel/input/LocalKeyEventMonitors.h"
#include "Dravel/ui/settings/SettingsCoordinator.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/log/SystemLog.h"
#include "Platform/sim/SimWorld.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"

#include "tests/support/logging/TestLogging.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace dravel {

class SettingsWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dravel::testing::bootstrapTestLoggingOnce();
        delegate = std::make_unique<AppDelegate>(AppContext{processInfo(),
                                                            platform::BundleInfo::main(), clock, runLoop, defaults,
                                                            loginItem, world.services(4242)});
    }
    void TearDown() override {
        delegate.reset();
        ui.flush();
    }

    // The process the application runs as (its arguments and environment).
    virtual platform::ProcessInfo processInfo() { return platform::ProcessInfo({"Dravel"}, {}); }

    SettingsCoordinator& coordinator() { return delegate->environment().settingsCoordinator(); }
    SuggestionSettingsModel& settings() { return delegate->environment().suggestionSettings(); }
    platform::ui::Window& window() { return *coordinator().window(); }
    std::optional<platform::ui::NodeRef> find(const platform::ui::Query& q) { return inspect.find(window(), q); }
    platform::ui::NodeRef must(const platform::ui::Query& q) { return platform::ui::testing::mustFind(inspect, window(), q); }
    void open() {
        delegate->showSettingsWindow();
        ui.flush();
    }
    // A click on the category's row of the sidebar.
    platform::ui::InteractionResult pick(SettingsCategory c) {
        auto result = must(platform::ui::Query::id("settings.category." + std::string(rawValue(c)))).click();
        ui.flush();
        return result;
    }
    // The row that stands for `item` in the pane shown.
    platform::ui::NodeRef row(SettingsItem item) {
        return must(platform::ui::Query::id(settingsItemRowIdentifier(item)));
    }
    bool highlighted(SettingsItem item) {
        auto h = find(platform::ui::Query::id(settingsItemHighlightIdentifier(item)));
        return h && h->opacity() > 0.5;
    }
    // A key press delivered to the window's local key monitors, `at` seconds.
    void press(std::uint16_t keyCode, double at, std::string characters = {}, platform::EventFlags flags = 0) {
        LocalKeyEvent e;
        e.keyCode = keyCode;
        e.timestamp = at;
        e.modifierFlags = flags;
        if (!characters.empty()) e.charactersIgnoringModifiers = characters;
        coordinator().keyMonitors().dispatch(e);
        ui.flush();
    }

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

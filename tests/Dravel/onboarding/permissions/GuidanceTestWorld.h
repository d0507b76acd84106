#pragma once

// The simulated desktop with System Settings, this application installed as
// "Dravel", its permission manager and the permission guidance, on the
// manual clock. Accessibility and Screen Recording start missing.

#include "Dravel/input/PermissionHostApp.h"
#include "Dravel/input/PermissionManager.h"
#include "Dravel/onboarding/permissions/PermissionGuidanceController.h"
#include "Dravel/base/LoggingConfiguration.h"

#include "Platform/log/SystemLog.h"
#include "Platform/sim/SimWorld.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Window.h"

#include "tests/support/logging/TestLogging.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace dravel::testing {

class GuidanceTestWorld : public ::testing::Test {
protected:
    static constexpr const char* bundlePath = "/Applications/Dravel.app";

    GuidanceTestWorld() {
        bootstrapTestLoggingOnce();
        world.desktop().install("com.dravel.app", "Dravel");
        world.systemSettings().thisApplication = std::filesystem::path(bundlePath);
        platform::BundleInfo bundle;
        bundle.bundleURL = bundlePath;
        hostApp = PermissionHostApp(bundle, world.desktop().workspace());
        manager = std::make_unique<PermissionManager>(
            world.permissions(), world.runLoop(),
            [this](std::function<void()> handler) {
                return world.desktop().workspace().onDidActivateApplication(
                    [handler = std::move(handler)](const platform::RunningApplication&) { handler(); });
            },
            platform::Logger("com.dravel.app"));
        guidance = std::make_unique<PermissionGuidanceController>(
            *manager, world.permissions(), world.desktop().workspace(), world.desktop().screenList(), world.capture(),
            ui, hostApp);
        // Some other application is in front to begin with.
        auto& editor = world.desktop().launch({.bundleIdentifier = "com.example.editor", .name = "Editor"});
        editor.addWindow("Untitled", platform::Rect(60, 80, 900, 600));
        world.desktop().activate(editor.processIdentifier());
        editorPid = editor.processIdentifier();
    }
    ~GuidanceTestWorld() override {
        guidance.reset();
        manager.reset();
        ui.flush();
    }

    static sim::SimWorld::Options options() {
        sim::SimWorld::Options o;
        o.accessibilityGranted = false;
        return o;
    }

    void advance(std::chrono::milliseconds delta) {
        world.manualClock().advance(delta);
        ui.flush();
    }

    // The card's panel while a session runs.
    platform::ui::Window* card() const {
        auto* overlay = guidance->overlay();
        return overlay ? overlay->window() : nullptr;
    }
    bool cardVisible() const { return card() && card()->isVisible(); }
    // Guidance cards on screen, whichever session they belong to.
    int visibleCards() const {
        int n = 0;
        for (auto* w : ui.windows().orderedWindows())
            if (w->level() == platform::ui::WindowLevel::statusBar && w->isPanel()) ++n;
        return n;
    }

    // The System Settings window's frame in screen space (y up), as the
    // card follows it.
    platform::Rect settingsFrameOnScreen() {
        const platform::Rect f = world.systemSettings().window()->frame->standardized();
        const double primaryHeight = world.desktop().screenSpecs().front().frame.maxY();
        return platform::Rect(f.minX(), primaryHeight - f.maxY(), f.width(), f.height());
    }

    // The middle of the privacy list, where a drop lands (Accessibility
    // space).
    platform::Point privacyListCentre() {
        const platform::Rect list = world.systemSettings().privacyList()->frame->standardized();
        return platform::Point{list.midX(), list.midY()};
    }

    sim::SimWorld world{options()};
    platform::ui::UIRuntime& ui = world.ui();
    platform::ui::Inspector inspect{ui};
    PermissionHostApp hostApp;
    std::unique_ptr<PermissionManager> manager;
    std::unique_ptr<PermissionGuidanceController> guidance;
    std::int32_t editorPid = 0;
};

}  // namespace dravel::testing

#pragma once

#include "Dravel/input/LocalKeyEventMonitors.h"
#include "Dravel/onboarding/WelcomeStep.h"
#include "Dravel/onboarding/ui/WelcomeServices.h"

#include "Platform/foundation/Geometry.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"
#include "Platform/ui/ApplicationActivation.h"

#include <functional>
#include <memory>

namespace dravel::platform::ui {
class UIRuntime;
class Window;
}  // namespace dravel::platform::ui

namespace dravel {

class WelcomeFlowModel;

// Owns the two onboarding windows: the welcome window with its flow, opened
// at the step where the user left off, and the permission reminder. The
// welcome window holds every step in one steady frame, the tallest step's
// size kept on screen, so it never moves nor resizes from step to step. It
// stores the furthest step and the completion, and ends any permission
// guidance when a window closes. Lives as long as the process; main thread
// only.
class WelcomeCoordinator {
public:
    static constexpr double welcomeWidth = 640;
    static constexpr double reminderWidth = 540;
    static constexpr double reminderHeight = 420;
    static constexpr double screenMargin = 24;
    static constexpr double fitMargin = 48;
    static constexpr const char* welcomeTitle = "Welcome to Dravel";
    static constexpr const char* reminderTitle = "Dravel \u2014 Permissions";

    WelcomeCoordinator(platform::ui::UIRuntime& runtime, platform::ui::ApplicationActivation& application,
                       WelcomeServices services);
    ~WelcomeCoordinator();
    WelcomeCoordinator(const WelcomeCoordinator&) = delete;
    WelcomeCoordinator& operator=(const WelcomeCoordinator&) = delete;

    // Opens the welcome window, or brings the open one to the front.
    void showWelcome();
    // Opens the permission reminder (when the permission half supplies one).
    void showPermissionReminder();
    // The window-delegate callback of both windows.
    void windowWillClose(platform::ui::Window& window);

    // Runs once onboarding has been completed and its window closed.
    std::function<void()> onboardingFinished;

    // The flow's callbacks.
    void resizeWelcomeWindow(platform::Size contentSize);
    void finishOnboarding();
    void recordProgress(WelcomeStep step);
    void dismissPermissionReminder();

    // The content size the welcome window keeps whatever step a request is
    // for: the request's width, the tallest step's height.
    static platform::Size steadyContentSize(platform::Size request);
    // The request, no taller than the visible height of the window's screen
    // (else the main screen's) less the title bar and a margin.
    platform::Size fittedContentSize(platform::Size request, const platform::ui::Window& window) const;
    // The frame moved to stay 24 points inside the visible part of the
    // window's screen (else the main screen's).
    platform::Rect constrainedFrame(platform::Rect frame, const platform::ui::Window& window) const;

    platform::ui::Window* welcomeWindow() const;
    platform::ui::Window* permissionReminderWindow() const;
    WelcomeFlowModel* flow() const;
    // The welcome window's key events, for the keybind step's recorder.
    LocalKeyEventMonitors& keyMonitors() { return keyMonitors_; }
    WelcomeServices& services() { return services_; }

private:
    struct OpenWindow;
    std::unique_ptr<platform::ui::Window> makeWindow(const char* title, platform::Size content,
                                                     bool fitsContentHeight = false);
    void centreOnScreen(platform::ui::Window& window) const;
    platform::Rect visibleFrameOf(const platform::ui::Window& window) const;
    void stopGuidance();
    void release(std::unique_ptr<OpenWindow> open);

    platform::ui::UIRuntime& runtime_;
    platform::ui::ApplicationActivation& application_;
    WelcomeServices services_;
    LocalKeyEventMonitors keyMonitors_;
    // The welcome window's keys reach the key recorders first.
    WindowKeyBridge keyBridge_{runtime_, [this] { return welcomeWindow(); }, keyMonitors_};
    std::unique_ptr<OpenWindow> welcome_;
    std::unique_ptr<OpenWindow> reminder_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel

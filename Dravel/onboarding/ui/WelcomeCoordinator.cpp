#include "Dravel/onboarding/ui/WelcomeCoordinator.h"

#include "Dravel/engines/FoundationModelAvailabilityService.h"
#include "Dravel/onboarding/OnboardingProgress.h"
#include "Dravel/onboarding/WelcomeFlowModel.h"
#include "Dravel/onboarding/ui/WelcomeView.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace dravel {

using namespace platform::ui;
using platform::Rect;
using platform::Size;

struct WelcomeCoordinator::OpenWindow {
    std::unique_ptr<WelcomeFlowModel> flow;
    std::unique_ptr<Window> window;
    platform::Subscription closing;
};

WelcomeCoordinator::WelcomeCoordinator(UIRuntime& runtime, ApplicationActivation& application, WelcomeServices services)
    : runtime_(runtime), application_(application), services_(std::move(services)) {}

WelcomeCoordinator::~WelcomeCoordinator() {
    for (auto* open : {welcome_.get(), reminder_.get()}) {
        if (!open) continue;
        open->closing = {};
        open->window->close();
    }
}

Window* WelcomeCoordinator::welcomeWindow() const { return welcome_ ? welcome_->window.get() : nullptr; }

Window* WelcomeCoordinator::permissionReminderWindow() const { return reminder_ ? reminder_->window.get() : nullptr; }

WelcomeFlowModel* WelcomeCoordinator::flow() const { return welcome_ ? welcome_->flow.get() : nullptr; }

std::unique_ptr<Window> WelcomeCoordinator::makeWindow(const char* title, Size content, bool fitsContentHeight) {
    WindowConfig config;
    config.title = title;
    // Content under a full-size, transparent title bar without a title;
    // dragging anywhere on the background moves the window.
    config.style = WindowStyle::titled | WindowStyle::closable | WindowStyle::fullSizeContentView;
    config.contentRect = Rect(0, 0, content.width, content.height);
    config.level = WindowLevel::normal;
    config.fitsContentHeight = fitsContentHeight;
    config.titleVisibility = TitleVisibility::hidden;
    config.titlebarAppearsTransparent = true;
    config.isMovableByWindowBackground = true;
    auto window = std::make_unique<Window>(runtime_, config);
    centreOnScreen(*window);
    return window;
}

void WelcomeCoordinator::centreOnScreen(Window& window) const {
    const Rect screen = runtime_.windows().mainScreen().frame;
    const Rect frame = window.frame();
    window.setFrame(Rect(screen.minX() + (screen.width() - frame.width()) / 2,
                         screen.minY() + (screen.height() - frame.height()) / 2, frame.width(), frame.height()));
}

void WelcomeCoordinator::showWelcome() {
    if (welcome_) {
        application_.activate();
        welcome_->window->makeKeyAndOrderFront();
        return;
    }
    const std::int64_t version = OnboardingProgress::completedVersion(services_.userDefaults);
    const WelcomeStep step =
        OnboardingProgress::resumeStep(version, OnboardingProgress::storedStep(services_.userDefaults));
    const bool appleAvailable = services_.foundationModelAvailabilityService.state().get().isAvailable;
    const platform::LifetimeHandle alive = lifetime_;
    auto open = std::make_unique<OpenWindow>();
    open->flow = std::make_unique<WelcomeFlowModel>(
        WelcomeFlowModel::Dependencies{services_.permissionManager, services_.runtimeModel, services_.runtimeManager,
                                       services_.modelDownloadManager, services_.suggestionSettings, services_.runLoop},
        WelcomeFlowModel::Start{step, OnboardingProgress::isReturningUser(version),
                                appleAvailable ? SuggestionEngineKind::appleIntelligence
                                               : SuggestionEngineKind::llamaOpenSource,
                                HardwareCapability{services_.physicalMemoryBytes ? services_.physicalMemoryBytes() : 0}},
        WelcomeFlowModel::Callbacks{[this, alive](Size size) {
                                        if (alive) resizeWelcomeWindow(size);
                                    },
                                    [this, alive] {
                                        if (alive) finishOnboarding();
                                    },
                                    [this, alive](WelcomeStep s) {
                                        if (alive) recordProgress(s);
                                    }});
    // Steps slide with a spring unless motion is reduced.
    open->flow->performStepChange = [runtime = &runtime_](const std::function<void()>& change) {
        if (runtime->environment().reduceMotion) change();
        else runtime->withAnimation(Animation::spring(0.45, 0.88), change);
    };
    open->window = makeWindow(welcomeTitle, steadyContentSize(Size(welcomeWidth, preferredWindowSize(step).height)));
    Window* window = open->window.get();
    open->closing = window->onClose([this, alive, window] {
        if (alive) windowWillClose(*window);
    });
    WelcomeFlowModel& flow = *open->flow;
    welcome_ = std::move(open);
    window->setContent(WelcomeView{flow, services_, keyMonitors_}.body());
    application_.activate();
    window->makeKeyAndOrderFront();
}

void WelcomeCoordinator::showPermissionReminder() {
    if (!services_.permissions.permissionReminder) return;
    if (reminder_) release(std::move(reminder_));
    const platform::LifetimeHandle alive = lifetime_;
    auto open = std::make_unique<OpenWindow>();
    // At least 540 x 420, taller when its content needs it (the button is
    // never cut off).
    open->window = makeWindow(reminderTitle, Size(reminderWidth, reminderHeight), true);
    Window* window = open->window.get();
    open->closing = window->onClose([this, alive, window] {
        if (alive) windowWillClose(*window);
    });
    reminder_ = std::move(open);
    window->setContent(services_.permissions.permissionReminder([this, alive] {
        if (alive) dismissPermissionReminder();
    }));
    centreOnScreen(*window);
    application_.activate();
    window->makeKeyAndOrderFront();
}

void WelcomeCoordinator::stopGuidance() {
    if (services_.permissions.stopGuidance) services_.permissions.stopGuidance();
}

void WelcomeCoordinator::release(std::unique_ptr<OpenWindow> open) {
    // Destroyed on the next turn: the window may still be running its close,
    // and the flow's views may be on the stack.
    open->closing = {};
    std::shared_ptr<OpenWindow> later(std::move(open));
    runtime_.runLoop().post([later] {});
}

void WelcomeCoordinator::windowWillClose(Window& window) {
    if (welcome_ && welcome_->window.get() == &window) {
        stopGuidance();
        release(std::move(welcome_));
        return;
    }
    if (reminder_ && reminder_->window.get() == &window) {
        stopGuidance();
        release(std::move(reminder_));
    }
}

Rect WelcomeCoordinator::visibleFrameOf(const Window& window) const {
    const auto screen = window.screen();
    return screen ? screen->visibleFrame : runtime_.windows().mainScreen().visibleFrame;
}

Size WelcomeCoordinator::fittedContentSize(Size request, const Window& window) const {
    const Rect visible = visibleFrameOf(window);
    if (visible.isNull() || visible.height() <= 0) return request;
    const double titleBar = window.frameForContentRect(Rect(0, 0, 0, 0)).height();
    const double available = visible.height() - titleBar - fitMargin;
    if (available <= 0) return request;
    return Size(request.width, std::min(available, request.height));
}

Rect WelcomeCoordinator::constrainedFrame(Rect frame, const Window& window) const {
    const Rect v = visibleFrameOf(window);
    if (v.isNull()) return frame;
    const double x = std::min(std::max(frame.minX(), v.minX() + screenMargin), v.maxX() - frame.width() - screenMargin);
    const double y = std::min(std::max(frame.minY(), v.minY() + screenMargin), v.maxY() - frame.height() - screenMargin);
    return Rect(x, y, frame.width(), frame.height());
}

Size WelcomeCoordinator::steadyContentSize(Size request) {
    double tallest = request.height;
    for (WelcomeStep step : kAllWelcomeSteps) tallest = std::max(tallest, preferredWindowSize(step).height);
    return Size(request.width, tallest);
}

void WelcomeCoordinator::resizeWelcomeWindow(Size request) {
    Window* window = welcomeWindow();
    if (!window) return;
    const Size fitted = fittedContentSize(steadyContentSize(request), *window);
    const Rect content = window->contentRect();
    if (std::abs(content.width() - fitted.width) <= 0.5 && std::abs(content.height() - fitted.height) <= 0.5) return;
    const Rect old = window->frame();
    const Rect sized = window->frameForContentRect(Rect(0, 0, fitted.width, fitted.height));
    Rect frame(old.midX() - sized.width() / 2, old.midY() - sized.height() / 2, sized.width(), sized.height());
    frame = constrainedFrame(frame, *window);
    // Outward to whole points.
    const double minX = std::floor(frame.minX()), minY = std::floor(frame.minY());
    const double maxX = std::ceil(frame.maxX()), maxY = std::ceil(frame.maxY());
    window->setFrame(Rect(minX, minY, maxX - minX, maxY - minY), true);
}

void WelcomeCoordinator::recordProgress(WelcomeStep step) {
    OnboardingProgress::recordStepChange(services_.userDefaults, step);
}

void WelcomeCoordinator::finishOnboarding() {
    OnboardingProgress::finish(services_.userDefaults);
    stopGuidance();
    if (Window* window = welcomeWindow()) window->close();
    if (onboardingFinished) onboardingFinished();
}

void WelcomeCoordinator::dismissPermissionReminder() {
    stopGuidance();
    if (Window* window = permissionReminderWindow()) window->close();
}

}  // namespace dravel

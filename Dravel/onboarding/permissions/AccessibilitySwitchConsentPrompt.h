#pragma once

// Asks the user, in a small window of its own, whether Dravel may turn on
// the desktop's accessibility support, and says what that does. Closing the
// window answers no. One question at a time: a new one replaces an open one,
// which then gets no answer.

#include "Platform/runloop/Published.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"

#include <functional>
#include <memory>

namespace dravel {

class AccessibilitySwitchConsentPrompt {
public:
    static constexpr const char* title = "Turn on accessibility support?";
    static constexpr const char* message =
        "Dravel reads the text field you are typing in through the desktop's accessibility support, which is "
        "off. Turning it on lets Dravel, screen readers and other assistive tools read the text and controls of "
        "your applications' windows; some applications use a little more memory while it is on. You can turn it "
        "off again in your desktop's accessibility settings.";
    static constexpr const char* turnOnButton = "Turn On";
    static constexpr const char* declineButton = "Not Now";

    explicit AccessibilitySwitchConsentPrompt(platform::ui::UIRuntime& runtime) : runtime_(runtime) {}
    ~AccessibilitySwitchConsentPrompt();
    AccessibilitySwitchConsentPrompt(const AccessibilitySwitchConsentPrompt&) = delete;
    AccessibilitySwitchConsentPrompt& operator=(const AccessibilitySwitchConsentPrompt&) = delete;

    // Shows the question; `reply` runs once, on the main thread, unless the
    // question is withdrawn first.
    void ask(std::function<void(bool)> reply);
    // Withdraws an open question without a reply.
    void withdraw();

    // The open question's window, if any.
    platform::ui::Window* window() const { return window_.get(); }

private:
    void answer(bool agreed);

    platform::ui::UIRuntime& runtime_;
    std::unique_ptr<platform::ui::Window> window_;
    platform::Subscription closing_;
    std::function<void(bool)> reply_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace dravel

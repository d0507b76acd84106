#pragma once

// Asks the user whether aria2 may be installed, in a small window of its
// own: a confirmation dialog that names the package manager and shows the
// exact command it will run (which asks for an administrator's password
// itself). Closing the window answers no.

#include "Dravel/models/Aria2Provisioner.h"

#include "Platform/runloop/Published.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"

#include <functional>
#include <memory>
#include <string>

namespace dravel {

class Aria2InstallConsentPrompt {
public:
    static constexpr const char* title = "Install aria2?";
    static constexpr const char* installButton = "Install";
    static constexpr const char* declineButton = "Not Now";

    explicit Aria2InstallConsentPrompt(platform::ui::UIRuntime& runtime) : runtime_(runtime) {}
    ~Aria2InstallConsentPrompt();
    Aria2InstallConsentPrompt(const Aria2InstallConsentPrompt&) = delete;
    Aria2InstallConsentPrompt& operator=(const Aria2InstallConsentPrompt&) = delete;

    static std::string message(const Aria2Provisioner::ConsentRequest& request);

    // Shows the question (one at a time: a new one replaces an open one,
    // which then gets no answer); `reply` runs once, on the main thread.
    // Ending the subscription withdraws the question without a reply.
    platform::Subscription ask(const Aria2Provisioner::ConsentRequest& request, std::function<void(bool)> reply);

    // The open question's window, if any.
    platform::ui::Window* window() const { return window_.get(); }

private:
    void answer(std::uint64_t question, bool granted);
    void close();

    platform::ui::UIRuntime& runtime_;
    std::unique_ptr<platform::ui::Window> window_;
    platform::Subscription closing_;
    std::function<void(bool)> reply_;
    std::uint64_t question_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace dravel

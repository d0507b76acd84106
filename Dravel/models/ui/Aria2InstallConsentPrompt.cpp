#include "Dravel/models/ui/Aria2InstallConsentPrompt.h"

#include "Platform/ui/ConfirmationDialog.h"
#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

Aria2InstallConsentPrompt::~Aria2InstallConsentPrompt() {
    *alive_ = false;
    reply_ = nullptr;
    close();
}

std::string Aria2InstallConsentPrompt::message(const Aria2Provisioner::ConsentRequest& request) {
    return "Dravel downloads models faster with aria2. It can install aria2 with " + request.packageManager +
           ", which asks for an administrator's password, by running:\n" + request.commandLine +
           "\nWithout aria2, Dravel uses its standard downloader.";
}

platform::Subscription Aria2InstallConsentPrompt::ask(const Aria2Provisioner::ConsentRequest& request,
                                                      std::function<void(bool)> reply) {
    reply_ = nullptr;
    close();
    const std::uint64_t question = ++question_;
    reply_ = std::move(reply);

    window_ = questionWindow(runtime_, 440, 200);
    std::weak_ptr<bool> alive = alive_;
    // Closing the window is a no.
    closing_ = window_->onClose([this, alive, question] {
        if (!alive.expired()) answer(question, false);
    });
    auto respond = [this, alive, question](bool granted) {
        return [this, alive, question, granted] {
            if (!alive.expired()) answer(question, granted);
        };
    };
    window_->setContent(questionDialog(Text("aria2").frame(mod::FlexFrame{.maxWidth = infinity}), title,
                                       message(request),
                                       {{installButton, DialogButton::Role::none, respond(true)},
                                        {declineButton, DialogButton::Role::cancel, respond(false)}}));
    window_->makeKeyAndOrderFront();
    return platform::Subscription([this, alive, question] {
        if (alive.expired() || question != question_) return;
        reply_ = nullptr;
        close();
    });
}

void Aria2InstallConsentPrompt::answer(std::uint64_t question, bool granted) {
    if (question != question_ || !reply_) return;
    auto reply = std::move(reply_);
    reply_ = nullptr;
    // The window goes on the next turn: this may run inside its own close or
    // one of its buttons.
    if (window_) {
        std::shared_ptr<Window> closed(window_.release());
        auto subscription = std::make_shared<platform::Subscription>(std::move(closing_));
        closed->close();
        runtime_.runLoop().post([closed, subscription] {});
    }
    reply(granted);
}

void Aria2InstallConsentPrompt::close() {
    closing_ = {};
    if (window_) window_->close();
    window_.reset();
}

}  // namespace dravel

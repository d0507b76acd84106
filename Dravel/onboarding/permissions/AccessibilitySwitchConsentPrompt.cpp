#include "Dravel/onboarding/permissions/AccessibilitySwitchConsentPrompt.h"

#include "Platform/ui/ConfirmationDialog.h"
#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

AccessibilitySwitchConsentPrompt::~AccessibilitySwitchConsentPrompt() {
    *alive_ = false;
    withdraw();
}

void AccessibilitySwitchConsentPrompt::ask(std::function<void(bool)> reply) {
    withdraw();
    reply_ = std::move(reply);

    window_ = questionWindow(runtime_, 460, 220);
    const std::weak_ptr<bool> alive = alive_;
    Window* asked = window_.get();
    // Each answer counts only for the window it came from.
    auto respond = [this, alive, asked](bool agreed) {
        return [this, alive, asked, agreed] {
            if (!alive.expired() && window_.get() == asked) answer(agreed);
        };
    };
    closing_ = window_->onClose(respond(false));
    window_->setContent(questionDialog(Symbol("accessibility").frame(mod::FlexFrame{.maxWidth = infinity}), title,
                                       message,
                                       {{turnOnButton, DialogButton::Role::none, respond(true)},
                                        {declineButton, DialogButton::Role::cancel, respond(false)}}));
    window_->makeKeyAndOrderFront();
}

void AccessibilitySwitchConsentPrompt::answer(bool agreed) {
    auto reply = std::move(reply_);
    reply_ = nullptr;
    // The window goes on the next turn: this may run inside its own close or
    // one of its buttons.
    std::shared_ptr<Window> closed(window_.release());
    auto subscription = std::make_shared<platform::Subscription>(std::move(closing_));
    closed->close();
    runtime_.runLoop().post([closed, subscription] {});
    if (reply) reply(agreed);
}

void AccessibilitySwitchConsentPrompt::withdraw() {
    reply_ = nullptr;
    closing_ = {};
    if (window_) window_->close();
    window_.reset();
}

}  // namespace dravel

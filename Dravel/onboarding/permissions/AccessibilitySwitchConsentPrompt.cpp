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

    WindowConfig config;
    config.title = "Dravel";
    config.style = WindowStyle::titled | WindowStyle::closable;
    config.contentRect = platform::Rect(0, 0, 460, 220);
    config.level = WindowLevel::floating;
    config.fitsContentHeight = true;
    window_ = std::make_unique<Window>(runtime_, config);
    const std::weak_ptr<bool> alive = alive_;
    Window* asked = window_.get();
    // Each answer counts only for the window it came from.
    auto respond = [this, alive, asked](bool agreed) {
        return [this, alive, asked, agreed] {
            if (!alive.expired() && window_.get() == asked) answer(agreed);
        };
    };
    closing_ = window_->onClose(respond(false));
    const platform::Rect screen = runtime_.windows().screenFrame();
    const platform::Rect frame = window_->frame();
    window_->setFrame(platform::Rect(screen.minX() + (screen.width() - frame.width()) / 2,
                                     screen.minY() + (screen.height() - frame.height()) * 2 / 3, frame.width(),
                                     frame.height()));
    window_->setContent(confirmationDialog(Symbol("accessibility").frame(mod::FlexFrame{.maxWidth = infinity}), title,
                                           Binding<bool>::constant(true), message,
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

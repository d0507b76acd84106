#include "Platform/ui/ConfirmationDialog.h"

#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Window.h"

#include <algorithm>
#include <memory>

namespace dravel::platform::ui {

namespace {

Node dialogBody(const std::string& title, const Binding<bool>& isPresented, const std::string& message,
                std::vector<DialogButton> buttons) {
    std::vector<Node> row;
    row.push_back(Spacer());
    for (auto& b : buttons) {
        auto action = b.action;
        Node button = Button(b.title, [isPresented, action] {
            if (isPresented.set) isPresented.set(false);
            if (action) action();
        });
        // A destructive button says so in red on a plain button, never as
        // the prominent default; every button keeps its title on one line.
        if (b.role == DialogButton::Role::destructive) button = std::move(button).foregroundStyle(Color::red_());
        if (b.role == DialogButton::Role::cancel) button = std::move(button).keyboardShortcut("\x1b");
        else if (&b == &buttons.front() && b.role != DialogButton::Role::destructive)
            button = std::move(button).buttonStyle(ButtonStyle::borderedProminent);
        row.push_back(std::move(button).fixedSize());
    }
    std::vector<Node> parts;
    parts.push_back(Text(title).font(Font::headline()).lineLimit(std::nullopt).accessibilityIdentifier(
        dialogTitleIdentifier));
    if (!message.empty())
        parts.push_back(Text(message)
                            .font(Font::callout())
                            .foregroundStyle(Paint::secondary())
                            .lineLimit(std::nullopt)
                            .accessibilityIdentifier(dialogMessageIdentifier));
    parts.push_back(HStack(HStackProps{.spacing = 8}, std::move(row)).padding(Edges::top(), 6));
    return VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 8}, std::move(parts))
        .frame(mod::FlexFrame{.minWidth = 260, .idealWidth = 320, .maxWidth = 420})
        .padding(20);
}

// The buttons in the order the system places them: a cancel button last,
// "Cancel" added where none is given.
std::vector<DialogButton> withCancelLast(std::vector<DialogButton> buttons) {
    auto cancel = std::find_if(buttons.begin(), buttons.end(),
                               [](const DialogButton& b) { return b.role == DialogButton::Role::cancel; });
    if (cancel == buttons.end()) {
        buttons.push_back({"Cancel", DialogButton::Role::cancel, {}});
    } else {
        DialogButton c = *cancel;
        buttons.erase(cancel);
        buttons.push_back(std::move(c));
    }
    return buttons;
}

Node present(Node content, const std::string& title, Binding<bool> isPresented, const std::string& message,
             std::vector<DialogButton> buttons) {
    Node body = dialogBody(title, isPresented, message, std::move(buttons));
    return std::move(content).sheet(isPresented, std::move(body));
}

}  // namespace

Node confirmationDialog(Node content, std::string title, Binding<bool> isPresented, std::string message,
                        std::vector<DialogButton> buttons) {
    return present(std::move(content), title, std::move(isPresented), message, withCancelLast(std::move(buttons)));
}

Node alertContent(std::string title, std::string message, std::vector<DialogButton> buttons) {
    if (buttons.empty()) buttons.push_back({"OK", DialogButton::Role::cancel, {}});
    return dialogBody(title, Binding<bool>::constant(true), message, std::move(buttons));
}

Node questionDialog(Node header, std::string title, std::string message, std::vector<DialogButton> buttons) {
    return VStack(VStackProps{.spacing = 0}, std::move(header).padding(Edges::top(), 16),
                  dialogBody(title, Binding<bool>::constant(true), message, withCancelLast(std::move(buttons))));
}

Node alert(Node content, std::string title, Binding<bool> isPresented, std::string message,
           std::vector<DialogButton> buttons) {
    if (buttons.empty()) buttons.push_back({"OK", DialogButton::Role::cancel, {}});
    return present(std::move(content), title, std::move(isPresented), message, std::move(buttons));
}

std::unique_ptr<Window> questionWindow(UIRuntime& runtime, double width, double height) {
    WindowConfig config;
    config.title = "Dravel";
    config.style = WindowStyle::titled | WindowStyle::closable;
    config.contentRect = Rect(0, 0, width, height);
    config.level = WindowLevel::floating;
    config.fitsContentHeight = true;
    auto window = std::make_unique<Window>(runtime, config);
    const Rect screen = runtime.windows().screenFrame();
    const Rect frame = window->frame();
    window->setFrame(Rect(screen.minX() + (screen.width() - frame.width()) / 2,
                          screen.minY() + (screen.height() - frame.height()) * 2 / 3, frame.width(), frame.height()));
    return window;
}

}  // namespace dravel::platform::ui

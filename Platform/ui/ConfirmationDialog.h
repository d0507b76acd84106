#pragma once

// Alerts and confirmation dialogs: a title, a message and buttons with
// roles, shown as a sheet of the window that holds the view while the
// presentation binding is true. Every button (and a dismissal of the sheet)
// sets the binding back to false; a dialog without a cancel button gets
// "Cancel".

#include "Platform/ui/Node.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dravel::platform::ui {

class UIRuntime;
class Window;

struct DialogButton {
    enum class Role { none, destructive, cancel };
    std::string title;
    Role role = Role::none;
    std::function<void()> action;
};

// Identifiers of the parts, for tests and accessibility.
inline constexpr const char* dialogTitleIdentifier = "dialog.title";
inline constexpr const char* dialogMessageIdentifier = "dialog.message";

// A confirmation dialog over `content`: the title is shown, the message
// below it, the buttons in the given order (a cancel button last).
Node confirmationDialog(Node content, std::string title, Binding<bool> isPresented, std::string message,
                        std::vector<DialogButton> buttons);
// An alert over `content`: the same parts; without buttons it offers "OK".
Node alert(Node content, std::string title, Binding<bool> isPresented, std::string message,
           std::vector<DialogButton> buttons = {});

// An alert's parts (title, message, buttons; "OK" without any) as the whole
// content of a window: what the runtime shows of its own accord.
Node alertContent(std::string title, std::string message, std::vector<DialogButton> buttons = {});

// The same parts as the whole content of a window of their own (see
// questionWindow), below `header`: for a question asked outside any window.
Node questionDialog(Node header, std::string title, std::string message, std::vector<DialogButton> buttons);

// A small floating window of its own for one question, titled "Dravel" and
// closable, its height fitted to its content, centred across the screen and
// two thirds of the way up; not shown yet. Its content is a questionDialog.
std::unique_ptr<Window> questionWindow(UIRuntime& runtime, double width, double height);

}  // namespace dravel::platform::ui

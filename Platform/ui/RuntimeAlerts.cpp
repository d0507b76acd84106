#include "Platform/ui/RuntimeAlerts.h"

#include "Platform/ui/ConfirmationDialog.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Window.h"

#include <algorithm>

namespace dravel::platform::ui {

struct RuntimeAlerts::Shown {
    std::unique_ptr<Window> window;
    Window* parent = nullptr;
};

RuntimeAlerts::RuntimeAlerts(UIRuntime& runtime) : runtime_(runtime) {
    // An alert goes with the window it was shown over, and is forgotten
    // once closed (by its "OK" or by the window manager's close button).
    windowEvents_ = runtime_.windows().events().subscribe([this](const WindowEvent& event) {
        if (event.kind != WindowEvent::Kind::closed && event.kind != WindowEvent::Kind::destroyed) return;
        std::vector<Window*> going;
        for (const auto& alert : shown_)
            if (alert->parent == event.window || alert->window.get() == event.window) {
                if (alert->parent == event.window) alert->parent = nullptr;
                going.push_back(alert->window.get());
            }
        for (Window* alert : going) runtime_.runLoop().post(lifetime_, [this, alert] { dismiss(alert); });
    });
}

RuntimeAlerts::~RuntimeAlerts() {
    windowEvents_ = {};
    for (auto& alert : shown_) alert->window->close();
}

void RuntimeAlerts::show(std::string title, std::string message, std::optional<std::uint64_t> over) {
    WindowRegistry& windows = runtime_.windows();
    Window* parent = over ? windows.find(*over) : nullptr;
    if (!parent || !parent->isVisible()) parent = windows.keyWindow();
    // Never over another alert or a window that takes no part in the
    // conversation (a status item, a click-through panel).
    if (parent && (!parent->isVisible() || parent->isStatusItem() || !parent->canBecomeKey())) parent = nullptr;
    for (const auto& alert : shown_)
        if (alert->window.get() == parent) parent = alert->parent;

    auto entry = std::make_unique<Shown>();
    entry->parent = parent;
    if (parent) {
        WindowConfig config;
        config.title = parent->title();
        config.style = WindowStyle::titled;
        config.fitsContentHeight = true;
        config.fitsContentWidth = true;
        config.contentRect = parent->contentRect();
        config.level = parent->level();
        entry->window = std::make_unique<Window>(runtime_, config);
        entry->window->setSheetParent(parent);
        // A popover keeps showing while its alert has the keyboard.
        if (parent->isPopover()) entry->window->setPopoverOwner(parent);
    } else {
        entry->window = questionWindow(runtime_, 360, 160);
    }
    Window* window = entry->window.get();
    window->setContent(alertContent(std::move(title), std::move(message),
                                    {{"OK", DialogButton::Role::cancel,
                                      [this, window] {
                                          runtime_.runLoop().post(lifetime_, [this, window] { dismiss(window); });
                                      }}}));
    if (parent) {
        // Centred across its window and hanging from the top of its content.
        const Rect content = parent->contentRect();
        const Size size = window->frame().size;
        window->setFrame(Rect(content.midX() - size.width / 2, content.maxY() - size.height, size.width, size.height));
    }
    shown_.push_back(std::move(entry));
    window->makeKeyAndOrderFront();
}

std::vector<Window*> RuntimeAlerts::shown() const {
    std::vector<Window*> out;
    for (const auto& alert : shown_) out.push_back(alert->window.get());
    return out;
}

void RuntimeAlerts::dismiss(Window* alert) {
    auto it = std::find_if(shown_.begin(), shown_.end(), [&](const auto& s) { return s->window.get() == alert; });
    if (it == shown_.end()) return;
    std::unique_ptr<Shown> gone = std::move(*it);
    shown_.erase(it);
    gone->window->close();
}

}  // namespace dravel::platform::ui

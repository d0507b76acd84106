#pragma once

// The keyboard input sources of an X11 session: the XKB layouts of the core
// keyboard, one per layout group, the current one being the group the
// server has selected. A source's identifier is the layout and variant as
// XKB names them ("xkb:us", "xkb:de(nodeadkeys)"), from the rules names the
// keymap was made with, else the layout's description. The change
// notification follows group switches and new keymaps, and fires only when
// the current source is another. Main thread.

#include "Platform/inputsource/InputSources.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11KeyboardState.h"

#include <optional>
#include <string>

namespace dravel::platform::x11 {

class X11InputSources final : public InputSources {
public:
    X11InputSources(X11Connection& connection, X11KeyboardState& keyboard);
    ~X11InputSources() override;
    X11InputSources(const X11InputSources&) = delete;
    X11InputSources& operator=(const X11InputSources&) = delete;

    std::optional<KeyboardInputSource> currentKeyboardInputSource() const override { return current_; }
    Subscription observeSelectedKeyboardInputSourceChanged(std::function<void()> handler) override;

private:
    std::optional<KeyboardInputSource> read();
    void refresh();

    X11Connection& connection_;
    X11KeyboardState& keyboard_;
    std::optional<KeyboardInputSource> current_;
    Subscription keyboardChanges_;
    PassthroughSubject<bool> changed_;
};

}  // namespace dravel::platform::x11

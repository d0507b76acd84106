#pragma once

// Keyboard focus within a window: which of its fields, named by its
// accessibility identifier, takes typed keys. A view that moves focus tells
// the window's focus here; tests and the window read it back.

#include "Platform/runloop/Published.h"

#include <optional>
#include <string>

namespace dravel::platform::ui {

class Window;

class KeyboardFocus {
public:
    // The focus of one window, made on first use.
    static KeyboardFocus& of(const Window& window);

    const std::optional<std::string>& focusedIdentifier() const { return focused_.get(); }
    void focus(std::string identifier) { focused_.set(std::move(identifier)); }
    // Focus leaves `identifier` (nothing happens when another field has it).
    void resign(const std::string& identifier) {
        if (focused_.get() == identifier) focused_.set(std::nullopt);
    }
    void clear() { focused_.set(std::nullopt); }
    Published<std::optional<std::string>>& published() { return focused_; }

private:
    Published<std::optional<std::string>> focused_{std::nullopt};
};

}  // namespace dravel::platform::ui

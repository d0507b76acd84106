#pragma once

// Key equivalents within one window: a key pressed with modifiers runs the
// first enabled, visible button of the window (or of its open sheet) that
// carries that keyboard shortcut, as the system's key-equivalent pass does.

#include <string_view>

namespace dravel::platform::ui {

class Window;

namespace KeyModifier {
inline constexpr unsigned shift = 1u << 17;
inline constexpr unsigned control = 1u << 18;
inline constexpr unsigned option = 1u << 19;
inline constexpr unsigned command = 1u << 20;
}  // namespace KeyModifier

// True when a button took the key; pending re-evaluations run afterwards.
bool performKeyEquivalent(Window& window, std::string_view key, unsigned modifiers);

}  // namespace dravel::platform::ui

#include "Platform/ui/KeyboardFocus.h"

#include "Platform/ui/Window.h"

#include <cstdint>
#include <map>
#include <memory>

namespace dravel::platform::ui {

KeyboardFocus& KeyboardFocus::of(const Window& window) {
    // Keyed by window number, which no later window reuses; the records are
    // a few bytes each and live as long as the process.
    static std::map<std::uint64_t, std::unique_ptr<KeyboardFocus>> all;
    auto& slot = all[window.windowNumber()];
    if (!slot) slot = std::make_unique<KeyboardFocus>();
    return *slot;
}

}  // namespace dravel::platform::ui

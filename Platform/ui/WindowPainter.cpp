#include "Platform/ui/WindowPainter.h"

#include <cstdint>
#include <unordered_map>

#include "Platform/ui/Window.h"

namespace dravel::platform::ui {

namespace {
std::unordered_map<const Window*, WindowPainter>& painters() {
    static std::unordered_map<const Window*, WindowPainter> map;
    return map;
}
}  // namespace

void setWindowPainter(const Window& window, WindowPainter painter) {
    painters()[&window] = std::move(painter);
}

void removeWindowPainter(const Window& window) { painters().erase(&window); }

const WindowPainter* windowPainter(const Window& window) {
    auto& map = painters();
    auto it = map.find(&window);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace dravel::platform::ui

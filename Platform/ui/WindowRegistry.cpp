#include "Platform/ui/WindowRegistry.h"

#include "Platform/ui/Window.h"

#include <algorithm>

namespace dravel::platform::ui {

std::vector<Window*> WindowRegistry::orderedWindows() const {
    std::vector<Window*> out;
    for (Window* w : order_)
        if (w->isVisible()) out.push_back(w);
    std::stable_sort(out.begin(), out.end(), [](Window* a, Window* b) { return a->level() > b->level(); });
    return out;
}

Window* WindowRegistry::find(std::uint64_t number) const {
    for (Window* w : all_)
        if (w->windowNumber() == number) return w;
    return nullptr;
}

Window* WindowRegistry::windowAt(Point p) const {
    for (Window* w : orderedWindows())
        if (!w->ignoresMouseEvents() && w->alpha() > 0 && w->frame().contains(p)) return w;
    return nullptr;
}

std::vector<WindowScreen> WindowRegistry::screens() const {
    std::vector<WindowScreen> all{WindowScreen{screen_, visibleFrame()}};
    all.insert(all.end(), others_.begin(), others_.end());
    return all;
}

std::optional<WindowScreen> WindowRegistry::screenHolding(Rect frame) const {
    std::optional<WindowScreen> best;
    double bestArea = 0;
    for (const WindowScreen& screen : screens()) {
        const Rect shared = screen.frame.intersection(frame);
        const double area = shared.isNull() ? 0 : shared.width() * shared.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

WindowScreen WindowRegistry::mainScreen() const {
    if (key_)
        if (auto screen = screenHolding(key_->frame())) return *screen;
    return screens().front();
}

void WindowRegistry::add(Window* w) {
    all_.push_back(w);
    order_.push_back(w);
}

void WindowRegistry::remove(Window* w) {
    std::erase(all_, w);
    std::erase(order_, w);
    if (key_ == w) key_ = nullptr;
    if (main_ == w) main_ = nullptr;
    emit(WindowEvent::Kind::destroyed, w);
}

void WindowRegistry::bringToFront(Window* w) {
    std::erase(order_, w);
    order_.insert(order_.begin(), w);
}

void WindowRegistry::sendToBack(Window* w) {
    std::erase(order_, w);
    order_.push_back(w);
}

void WindowRegistry::setKey(Window* w) { key_ = w; }
void WindowRegistry::setMain(Window* w) { main_ = w; }

void WindowRegistry::emit(WindowEvent::Kind kind, Window* w) {
    events_.send(WindowEvent{kind, w, w ? w->windowNumber() : 0});
}

}  // namespace dravel::platform::ui

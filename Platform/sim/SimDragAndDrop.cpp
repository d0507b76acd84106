#include "Platform/sim/SimDragAndDrop.h"

#include "Platform/sim/SimDesktop.h"

namespace dravel::sim {

using platform::Point;
namespace DragOperation = platform::ui::DragOperation;

std::shared_ptr<platform::ui::DraggingSession> SimDragAndDrop::beginDraggingSession(
    std::vector<platform::ui::DraggingItem> items, Point mouseDown, std::weak_ptr<platform::ui::DraggingSource> source) {
    if (session_ || items.empty()) return nullptr;
    session_ = std::make_shared<platform::ui::DraggingSession>();
    source_ = std::move(source);
    items_ = std::move(items);
    ++sessionsStarted_;
    // The mouse-down point is in screen space; the pointer lives in the
    // desktop's space.
    pointer_ = toScreen(mouseDown);
    auto session = session_;
    if (auto s = source_.lock()) s->draggingSessionWillBegin(mouseDown);
    return session;
}

platform::Subscription SimDragAndDrop::registerDropTarget(std::uint64_t windowIdentity, DropTarget target) {
    auto shared = std::make_shared<DropTarget>(std::move(target));
    targets_[windowIdentity] = shared;
    std::weak_ptr<DropTarget> weak = shared;
    return platform::Subscription([this, windowIdentity, weak] {
        auto it = targets_.find(windowIdentity);
        if (it != targets_.end() && it->second == weak.lock()) targets_.erase(it);
    });
}

// The flip between the two spaces is the same both ways: about the primary
// display's height.
Point SimDragAndDrop::toScreen(Point point) const {
    const auto& screens = desktop_.screenSpecs();
    const double height = screens.empty() ? 0 : screens.front().frame.maxY();
    return Point{point.x, height - point.y};
}

void SimDragAndDrop::moveTo(Point point) {
    if (session_) pointer_ = point;
}

unsigned SimDragAndDrop::drop() {
    if (!session_ || !pointer_) return DragOperation::none;
    unsigned performed = DragOperation::none;
    if (SimElement* window = desktop_.windowAt(*pointer_)) {
        auto it = targets_.find(window->id());
        if (it != targets_.end()) {
            auto target = it->second;
            auto source = source_.lock();
            const unsigned offered =
                source ? source->sourceOperationMask(platform::ui::DraggingContext::outsideApplication)
                       : DragOperation::none;
            if (offered != DragOperation::none) performed = (*target)(*pointer_, items_, offered);
        }
    }
    end(performed);
    return performed;
}

void SimDragAndDrop::cancel() { end(DragOperation::none); }

void SimDragAndDrop::end(unsigned operation) {
    if (!session_) return;
    const Point at = toScreen(pointer_.value_or(Point{}));
    auto source = source_.lock();
    session_.reset();
    source_.reset();
    items_.clear();
    pointer_.reset();
    if (source) source->draggingSessionEnded(at, operation);
}

}  // namespace dravel::sim

#pragma once

// The desktop's drag server: a session follows the pointer that tests move
// (Accessibility space: origin at the top left of the primary display, y
// down), and ends with a drop on the window under the pointer or with a
// cancel. Windows take drops through the targets registered for them.

#include "Platform/runloop/Published.h"
#include "Platform/ui/DragAndDrop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace dravel::sim {

class SimDesktop;

class SimDragAndDrop final : public platform::ui::DragAndDrop {
public:
    explicit SimDragAndDrop(SimDesktop& desktop) : desktop_(desktop) {}

    std::shared_ptr<platform::ui::DraggingSession> beginDraggingSession(
        std::vector<platform::ui::DraggingItem> items, platform::Point mouseDown,
        std::weak_ptr<platform::ui::DraggingSource> source) override;

    // A window's drop target: given the pointer (Accessibility space), the
    // items and the operations the source offers, it performs the drop and
    // answers the operation it performed (none: refused).
    using DropTarget = std::function<unsigned(platform::Point point, const std::vector<platform::ui::DraggingItem>& items,
                                              unsigned offered)>;
    platform::Subscription registerDropTarget(std::uint64_t windowIdentity, DropTarget target);

    bool isDragging() const { return session_ != nullptr; }
    // The pointer of the running session (Accessibility space).
    std::optional<platform::Point> pointer() const { return pointer_; }
    const std::vector<platform::ui::DraggingItem>& items() const { return items_; }
    const platform::ui::DraggingSession* session() const { return session_.get(); }
    int sessionsStarted() const { return sessionsStarted_; }

    void moveTo(platform::Point point);
    // Drops at the pointer: the window under it performs the drop when it
    // takes drops. Answers the operation performed.
    unsigned drop();
    // The user pressed Escape.
    void cancel();

private:
    void end(unsigned operation);
    platform::Point toScreen(platform::Point point) const;

    SimDesktop& desktop_;
    std::shared_ptr<platform::ui::DraggingSession> session_;
    std::weak_ptr<platform::ui::DraggingSource> source_;
    std::vector<platform::ui::DraggingItem> items_;
    std::optional<platform::Point> pointer_;
    std::map<std::uint64_t, std::shared_ptr<DropTarget>> targets_;
    int sessionsStarted_ = 0;
};

}  // namespace dravel::sim

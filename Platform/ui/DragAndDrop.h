#pragma once

// Dragging from this program's views to other applications: a source says
// which operations it offers and hears when its session begins and ends; the
// desktop's drag server runs the session (the pointer moves, the drop lands
// or the drag is cancelled). Points and frames are in screen coordinates
// (origin bottom-left, y up). Main thread.

#include "Platform/foundation/Geometry.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace dravel::platform::ui {

struct Bitmap;

// The operations a drag may perform, as a bit mask.
namespace DragOperation {
inline constexpr unsigned none = 0;
inline constexpr unsigned copy = 1;
inline constexpr unsigned link = 2;
inline constexpr unsigned generic = 4;
inline constexpr unsigned privateOperation = 8;
inline constexpr unsigned move = 16;
inline constexpr unsigned deleteOperation = 32;
inline constexpr unsigned every = ~0u;
}  // namespace DragOperation

enum class DraggingContext { outsideApplication, withinApplication };

// One dragged item: a file URL on the pasteboard, where its image starts and
// the image's size.
struct DraggingItem {
    std::filesystem::path fileURL;
    Rect draggingFrame;
    Size imageSize;
    // A picture of what is dragged; none when it could not be drawn.
    std::shared_ptr<const Bitmap> image;
};

class DraggingSource {
public:
    virtual ~DraggingSource() = default;
    virtual unsigned sourceOperationMask(DraggingContext context) = 0;
    virtual void draggingSessionWillBegin(Point /*screenPoint*/) {}
    // Called once per session, whatever the outcome (`operation` is none
    // when the drop was refused or the drag cancelled).
    virtual void draggingSessionEnded(Point /*screenPoint*/, unsigned /*operation*/) {}
};

class DraggingSession {
public:
    virtual ~DraggingSession() = default;
    // The image slides back to where it started when the drag is cancelled
    // or fails.
    bool animatesToStartingPositionsOnCancelOrFail = false;
};

// The desktop's drag server.
class DragAndDrop {
public:
    virtual ~DragAndDrop() = default;
    // Starts a session at the mouse-down point. The source is held weakly:
    // a source gone before the session ends hears nothing. Null when a
    // session is already running or there is nothing to drag.
    virtual std::shared_ptr<DraggingSession> beginDraggingSession(std::vector<DraggingItem> items, Point mouseDown,
                                                                  std::weak_ptr<DraggingSource> source) = 0;
};

}  // namespace dravel::platform::ui

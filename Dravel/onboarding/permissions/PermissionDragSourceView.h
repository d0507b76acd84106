#pragma once

#include "Dravel/input/PermissionHostApp.h"

#include "Platform/runloop/Published.h"
#include "Platform/ui/DragAndDrop.h"
#include "Platform/ui/Renderer.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Views.h"

#include <memory>
#include <optional>

namespace dravel {

// The row on the guidance card that the user drags into System Settings'
// privacy list: the application's icon and name. Pressing it starts a drag
// of the bundle's file URL at once (the card's panel never becomes key, so
// the first click counts); while the drag runs only the drag image moves.
class PermissionDragSourceView final : public platform::ui::DraggingSource,
                                       public std::enable_shared_from_this<PermissionDragSourceView> {
public:
    static constexpr double rowHeight = 43;
    static constexpr const char* rowIdentifier = "permission.drag-row";

    struct AppearanceColors {
        platform::ui::Color background;
        platform::ui::Color border;
    };
    static AppearanceColors appearanceColors(platform::ui::ColorScheme scheme);

    PermissionDragSourceView(platform::ui::UIRuntime& runtime, PermissionHostApp hostApp);

    // The row's view; the card gives it its size.
    platform::ui::Node body();
    const PermissionHostApp& hostApp() const { return hostApp_; }

    bool acceptsFirstMouse() const { return true; }
    // Starts the drag at a screen point.
    void mouseDown(platform::Point screenPoint);
    unsigned sourceOperationMask(platform::ui::DraggingContext context) override;
    void draggingSessionWillBegin(platform::Point screenPoint) override;
    void draggingSessionEnded(platform::Point screenPoint, unsigned operation) override;

    bool isRowHidden() const { return rowHidden_.get(); }
    // The row as drawn now; none while it is not on screen.
    std::optional<platform::ui::Bitmap> rowSnapshotImage() const;

private:
    platform::ui::UIRuntime& runtime_;
    PermissionHostApp hostApp_;
    platform::Published<bool> rowHidden_{false};
    platform::Rect rowScreenFrame_;
    platform::ui::ViewHost* host_ = nullptr;
    std::uint64_t rowIdentity_ = 0;
};

}  // namespace dravel

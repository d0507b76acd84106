#pragma once

#include "Dravel/input/PermissionHostApp.h"
#include "Dravel/input/PermissionManager.h"
#include "Dravel/onboarding/permissions/PermissionDragSourceView.h"

#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Views.h"

#include <functional>
#include <memory>
#include <string>

namespace dravel {

// The guidance card's content: the instruction with an arrow up to the
// privacy list, the row to drag, and the dismiss button.
class PermissionOverlayContentView {
public:
    static constexpr platform::Size size{540, 112};
    static constexpr const char* dismissIdentifier = "permission.overlay.dismiss";
    static constexpr const char* instructionIdentifier = "permission.overlay.instruction";

    explicit PermissionOverlayContentView(std::function<void()> onDismiss);

    void configure(platform::ui::UIRuntime& runtime, const PermissionHostApp& hostApp, DravelPermissionKind permission);
    platform::ui::Node body();
    // The dismiss button's action.
    void dismissPressed();

    // "Drag <name> to the list above to allow <permission>".
    static std::string instructionText(const std::string& displayName, DravelPermissionKind permission);
    static std::string permissionTitle(DravelPermissionKind permission);
    PermissionDragSourceView* dragSource() const { return dragSource_.get(); }

private:
    std::function<void()> onDismiss_;
    std::string instruction_;
    std::shared_ptr<PermissionDragSourceView> dragSource_;
};

}  // namespace dravel

#pragma once

#include "Platform/foundation/Geometry.h"

#include <functional>
#include <optional>
#include <string>

namespace dravel {

// The floating preview of a macro's result beside the caret, as the macro
// controller drives it. Main thread.
class InlinePreviewPresenting {
public:
    virtual ~InlinePreviewPresenting() = default;

    std::function<void()> onClick;         // the user clicked the preview
    std::function<void()> onClickOutside;  // a mouse-down elsewhere while it is shown

    // `caretRect` in screen coordinates, bottom-left origin.
    virtual void show(const std::string& previewText, const std::optional<std::string>& acceptKeyLabel,
                      const platform::Rect& caretRect) = 0;
    virtual void hide() = 0;
};

}  // namespace dravel

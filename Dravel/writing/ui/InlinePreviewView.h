#pragma once

#include "Platform/runloop/Published.h"
#include "Platform/ui/Node.h"

#include <functional>
#include <optional>
#include <string>

namespace dravel {

// What the macro preview shows; the view observes both fields.
struct InlinePreviewViewModel {
    platform::Published<std::string> previewText;
    platform::Published<std::optional<std::string>> acceptKeyLabel;
};

// The pill: the preview text on one line and, with a label, a keycap naming
// the accept key, in the popup chrome; exactly as wide as both need. A click
// anywhere on it calls `onTap`. `model` must outlive the view.
platform::ui::Node InlinePreviewView(InlinePreviewViewModel& model, std::function<void()> onTap);

}  // namespace dravel

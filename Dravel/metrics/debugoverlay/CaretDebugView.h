#pragma once

// Beside the caret: a label of the caret's source, the element's role and
// the build stamp, over a bar in the caret's place, coloured by how exact
// the caret rectangle is.

#include "Platform/ui/Node.h"

#include <string>

namespace dravel {

struct CaretDebugView {
    std::string source;
    std::string role;
    std::string buildStamp;
    double caretHeight = 0;
    platform::ui::Color color;

    platform::ui::Node body() const;
};

}  // namespace dravel

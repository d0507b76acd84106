#pragma once

#include "Platform/workspace/Workspace.h"

#include <string_view>

namespace dravel::sim {

// The icons of the simulated desktop's applications: a rounded tile, 32
// points at scale 2, in a colour taken from the bundle identifier with a
// lighter window shape on it; the generic application icon is a grey tile
// with a dashed-looking frame. The same identifier always gives the same
// pixels.
class SimApplicationIcons {
public:
    static platform::ApplicationIcon iconFor(std::string_view bundleIdentifier);
    static platform::ApplicationIcon generic();
};

}  // namespace dravel::sim

#pragma once

#include "Dravel/runtime/RuntimeModelTypes.h"

#include <optional>
#include <string>
#include <vector>

namespace dravel {

// The selection rule shared by the runtime manager and the bootstrap model:
// the first present candidate that is the file name of a listed model; else
// the first listed file; else nothing.
std::optional<std::string> resolvedModelFilename(const std::vector<std::optional<std::string>>& candidates,
                                                 const std::vector<RuntimeModelOption>& models);

}  // namespace dravel

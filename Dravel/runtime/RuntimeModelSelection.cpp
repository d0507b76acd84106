#include "Dravel/runtime/RuntimeModelSelection.h"

namespace dravel {

std::optional<std::string> resolvedModelFilename(const std::vector<std::optional<std::string>>& candidates,
                                                 const std::vector<RuntimeModelOption>& models) {
    for (const auto& candidate : candidates) {
        if (!candidate) continue;
        for (const auto& model : models) {
            if (model.filename == *candidate) return model.filename;
        }
    }
    if (!models.empty()) return models.front().filename;
    return std::nullopt;
}

}  // namespace dravel

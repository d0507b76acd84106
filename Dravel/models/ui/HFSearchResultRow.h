#pragma once

// One repository found on the model hub: its id, its download and like
// counts, and a chevron that points down while its files are open. The whole
// row is one button.

#include "Dravel/models/HuggingFaceAPIClient.h"

#include "Platform/ui/Node.h"

#include <cstdint>
#include <functional>
#include <string>

namespace dravel {

struct HFSearchResultRow {
    HFModelSearchResult model;
    bool isSelected = false;
    std::function<void()> onSelect;

    platform::ui::Node body() const;

    // 999, "1.0K", "15.3K", "1.0M".
    static std::string formatCount(std::int64_t count);
};

}  // namespace dravel

#include "Platform/sim/SimPasteboard.h"

namespace dravel::sim {

std::int64_t SimPasteboard::clearContents() {
    items_.clear();
    return ++changeCount_;
}

bool SimPasteboard::writeObjects(const std::vector<platform::PasteboardItem>& items) {
    if (failWrites > 0) {
        --failWrites;
        return false;
    }
    items_.insert(items_.end(), items.begin(), items.end());
    ++changeCount_;
    return true;
}

std::optional<std::string> SimPasteboard::string(std::string_view type) const {
    for (const auto& item : items_)
        if (auto data = item.data(type)) return data;
    return std::nullopt;
}

void SimPasteboard::copy(std::string_view text) {
    clearContents();
    platform::PasteboardItem item;
    item.setData(platform::kPasteboardTypeString, std::string(text));
    items_.push_back(std::move(item));
    ++changeCount_;
}

}  // namespace dravel::sim

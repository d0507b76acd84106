#pragma once

#include "Platform/pasteboard/Pasteboard.h"

namespace dravel::sim {

// The simulated general pasteboard.
class SimPasteboard final : public platform::Pasteboard {
public:
    std::int64_t changeCount() const override { return changeCount_; }
    std::int64_t clearContents() override;
    bool writeObjects(const std::vector<platform::PasteboardItem>& items) override;
    std::vector<platform::PasteboardItem> items() const override { return items_; }
    std::optional<std::string> string(std::string_view type) const override;

    // The user (or another application) copies plain text.
    void copy(std::string_view text);
    // Refuses the next `n` writes.
    int failWrites = 0;

private:
    std::int64_t changeCount_ = 0;
    std::vector<platform::PasteboardItem> items_;
};

}  // namespace dravel::sim

#pragma once

#include "Platform/ui/Node.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravel::platform::ui {

// One change an animated transaction carried.
struct TransactionChange {
    enum class Kind { inserted, removed, updated };
    Kind kind = Kind::updated;
    std::uint64_t identity = 0;
    NodeKind nodeKind = NodeKind::empty;
    std::string identifier;  // accessibility identifier, if any
    std::string text;        // text or title, if any
    std::optional<Transition> transition;
};

// An animation and the changes it applied to, in the order they were made.
struct TransactionRecord {
    std::uint64_t sequence = 0;
    std::string window;  // title of the window whose views changed
    Animation animation;
    std::vector<TransactionChange> changes;

    const TransactionChange* find(std::string_view identifierOrText) const {
        for (const auto& c : changes)
            if (c.identifier == identifierOrText || c.text == identifierOrText) return &c;
        return nullptr;
    }
};

}  // namespace dravel::platform::ui

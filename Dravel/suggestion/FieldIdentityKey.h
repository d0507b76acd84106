#pragma once

// Names a field (application, process and element, without the editing
// session) within this run: the key of the typing cadence and of the overlay
// geometry. Never stored.

#include "Dravel/focus/FocusedInputContext.h"

#include <cstdint>
#include <string_view>

namespace dravel {

std::uint64_t fieldIdentityKey(std::string_view bundleIdentifier, std::int32_t processIdentifier,
                               std::string_view elementIdentifier);
std::uint64_t fieldIdentityKey(const FocusedInputContext& context);

}  // namespace dravel

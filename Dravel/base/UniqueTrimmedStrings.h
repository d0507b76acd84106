#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace dravel {

// Trims every entry, drops empty ones, cuts each to `maxLength` characters,
// drops case-insensitive repeats (the first spelling wins) and stops at
// `limit` entries.
std::vector<std::string> uniqueTrimmedStrings(const std::vector<std::string>& values, std::size_t limit,
                                              std::size_t maxLength);

}  // namespace dravel

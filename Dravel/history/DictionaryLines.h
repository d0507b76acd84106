#pragma once

// Reading the lines of a word-frequency dictionary ("word count" per line),
// shared by the word-prefix index and the spelling corrector.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace dravel::dictionary_lines {

// The fields of a line split at runs of white space, no empty fields; at
// most `limit` of them (the last one ends where the next white space starts).
std::vector<std::string_view> whitespaceFields(std::string_view line, std::size_t limit);

// An optionally signed decimal integer that fills the whole field; none for
// anything else or on overflow.
std::optional<std::int64_t> parseSignedInteger(std::string_view field);

}  // namespace dravel::dictionary_lines

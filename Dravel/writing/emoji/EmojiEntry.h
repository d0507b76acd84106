#pragma once

// One emoji of the catalogue, and one search result that shows it.

#include <string>
#include <vector>

namespace dravel {

struct EmojiEntry {
    std::string glyph;  // the text inserted; may be several scalars
    std::string name;
    // Short codes typed after ":"; the first is the entry's key for usage,
    // popularity and gender grouping. May be empty.
    std::vector<std::string> aliases;
    std::vector<std::string> keywords;

    friend bool operator==(const EmojiEntry&, const EmojiEntry&) = default;
};

// A match shows `displayGlyph`: the entry's glyph, or the glyph with a
// skin-tone modifier. Its identity is `displayGlyph`.
struct EmojiMatch {
    EmojiEntry entry;
    std::string displayGlyph;

    const std::string& id() const { return displayGlyph; }
    friend bool operator==(const EmojiMatch&, const EmojiMatch&) = default;
};

}  // namespace dravel

#pragma once

// The desktop's own words for texts the views were written with: phrases
// that name one desktop's places and keys ("System Settings", "the menu
// bar", "⌘") paired with what is true on the desktop the program runs on.
// The world that assembles the desktop installs one table in the UI runtime;
// every text a view shows (text, titles, labels, placeholders, section
// headers and footers, help and accessibility labels) passes through it as
// the view tree is evaluated. An empty table changes nothing.
//
// A phrase matches where it stands as whole words (a phrase that begins or
// ends with a letter or digit is not matched inside a longer word); at one
// place the longest phrase wins, and replaced text is not searched again.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform::ui {

struct Node;

class DesktopWording {
public:
    struct Entry {
        std::string phrase;
        std::string replacement;
    };

    DesktopWording() = default;
    explicit DesktopWording(std::vector<Entry> entries);

    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }
    // A digest of the entries, for a cache of reworded texts to tell whether
    // it was made with this table: equal tables have equal fingerprints,
    // other tables all but surely not. Zero for an empty table.
    std::size_t fingerprint() const { return entries_.empty() ? 0 : fingerprint_; }

    // `text` with every phrase of the table replaced.
    std::string reworded(std::string_view text) const;
    // Rewords `text` in place; whether anything changed.
    bool reword(std::string& text) const;
    // Rewords the texts a node shows (not those of its children, nor a text
    // field's contents, which are the user's).
    void rewordNode(Node& node) const;

private:
    // The entry matching at `text[at]`, longest first; null when none does.
    const Entry* match(std::string_view text, std::size_t at) const;
    // Whether any phrase of the table occurs in `text`.
    bool mentions(std::string_view text) const;

    std::vector<Entry> entries_;
    std::size_t fingerprint_ = 0;
    // Per first byte, the entries starting with it, longest phrase first.
    std::array<std::vector<std::uint32_t>, 256> byFirstByte_{};
};

}  // namespace dravel::platform::ui

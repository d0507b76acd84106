#pragma once

// Fast random typing into a plain text field, as a person's keys arrive
// through XTest: letters, spaces, BackSpace, the left and right arrows and
// Escape, with the text and caret such a field ends up with.

#include "tests/Platform/x11/XProbe.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace dravel::testing {

class RandomEditingKeys {
public:
    // Typing starts at the end of `text`, which the field already holds.
    RandomEditingKeys(XProbe& probe, std::uint32_t seed, std::string text);

    // Types one key, letters most often.
    void typeOne();
    // Something else put `inserted` at the caret (the caret after it).
    void noteInserted(std::string_view inserted);

    const std::string& text() const { return text_; }
    std::size_t caret() const { return caret_; }
    std::mt19937& random() { return random_; }
    // How many keys `typeOne` has typed so far.
    std::size_t keysTyped() const { return keysTyped_; }

    // Starts a new stretch of keys for `report`.
    void beginStretch();
    // Where the field's text `reads` first parts from the text the keys
    // make, with the text around that place on both sides, and the keys of
    // the current stretch (a letter or space as itself, "⌫" BackSpace, "←"
    // and "→" the arrows, "⎋" Escape): what a failure shows.
    std::string report(const std::string& reads) const;

private:
    XProbe& probe_;
    std::mt19937 random_;
    std::string text_;
    std::size_t caret_;
    std::size_t keysTyped_ = 0;
    std::size_t stretchStart_ = 0;
    std::string stretchKeys_;
};

}  // namespace dravel::testing

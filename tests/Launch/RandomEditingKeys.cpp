#include "tests/Launch/RandomEditingKeys.h"

#include <algorithm>

namespace dravel::testing {

RandomEditingKeys::RandomEditingKeys(XProbe& probe, std::uint32_t seed, std::string text)
    : probe_(probe), random_(seed), text_(std::move(text)), caret_(text_.size()) {}

void RandomEditingKeys::typeOne() {
    ++keysTyped_;
    const int pick = static_cast<int>(random_() % 40);
    if (pick < 26) {
        const char letter = static_cast<char>('a' + pick);
        probe_.type(std::string(1, letter));
        text_.insert(caret_++, 1, letter);
        stretchKeys_ += letter;
    } else if (pick < 31) {
        probe_.type(" ");
        text_.insert(caret_++, 1, ' ');
        stretchKeys_ += ' ';
    } else if (pick < 34) {
        probe_.key(kBackSpaceKeysym);
        if (caret_ > 0) text_.erase(--caret_, 1);
        stretchKeys_ += "⌫";
    } else if (pick < 36) {
        probe_.key(kLeftKeysym);
        if (caret_ > 0) --caret_;
        stretchKeys_ += "←";
    } else if (pick < 38) {
        probe_.key(kRightKeysym);
        if (caret_ < text_.size()) ++caret_;
        stretchKeys_ += "→";
    } else {
        probe_.key(kEscapeKeysym);
        stretchKeys_ += "⎋";
    }
}

void RandomEditingKeys::noteInserted(std::string_view inserted) {
    text_.insert(caret_, inserted);
    caret_ += inserted.size();
}

void RandomEditingKeys::beginStretch() {
    stretchStart_ = keysTyped_;
    stretchKeys_.clear();
}

std::string RandomEditingKeys::report(const std::string& reads) const {
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(text_.begin(), text_.end(), reads.begin(), reads.end()).first - text_.begin());
    const std::size_t from = at > 60 ? at - 60 : 0;
    return "the keys make " + std::to_string(text_.size()) + " characters, the field reads " +
           std::to_string(reads.size()) + "; they part at " + std::to_string(at) + "\nthe keys make: …" +
           text_.substr(from, 120) + "…\nthe field reads: …" + reads.substr(std::min(from, reads.size()), 120) +
           "…\nkeys " + std::to_string(stretchStart_ + 1) + " to " + std::to_string(keysTyped_) + ": " +
           stretchKeys_;
}

}  // namespace dravel::testing

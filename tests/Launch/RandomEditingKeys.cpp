#include "tests/Launch/RandomEditingKeys.h"

namespace dravel::testing {

RandomEditingKeys::RandomEditingKeys(XProbe& probe, std::uint32_t seed, std::string text)
    : probe_(probe), random_(seed), text_(std::move(text)), caret_(text_.size()) {}

void RandomEditingKeys::typeOne() {
    const int pick = static_cast<int>(random_() % 40);
    if (pick < 26) {
        const char letter = static_cast<char>('a' + pick);
        probe_.type(std::string(1, letter));
        text_.insert(caret_++, 1, letter);
    } else if (pick < 31) {
        probe_.type(" ");
        text_.insert(caret_++, 1, ' ');
    } else if (pick < 34) {
        probe_.key(kBackSpaceKeysym);
        if (caret_ > 0) text_.erase(--caret_, 1);
    } else if (pick < 36) {
        probe_.key(kLeftKeysym);
        if (caret_ > 0) --caret_;
    } else if (pick < 38) {
        probe_.key(kRightKeysym);
        if (caret_ < text_.size()) ++caret_;
    } else {
        probe_.key(kEscapeKeysym);
    }
}

void RandomEditingKeys::noteInserted(std::string_view inserted) {
    text_.insert(caret_, inserted);
    caret_ += inserted.size();
}

}  // namespace dravel::testing

#pragma once

// A test of characters (user-perceived characters, as TextHelpers.h judges
// them) that answers a character of one ASCII byte from a table, filled by
// asking the test itself about each such character once, and asks the test
// about every other character. Loops that judge every character of a long
// text use it: the answers are the test's own, without decoding a scalar
// and looking it up in the character database for each plain letter.

#include <array>
#include <cstddef>
#include <string_view>

namespace dravel {

class ASCIICharacterTable {
public:
    using Test = bool (*)(std::string_view character);

    explicit ASCIICharacterTable(Test test) : test_(test) {
        for (std::size_t byte = 0; byte < ascii_.size(); ++byte) {
            const char character = static_cast<char>(byte);
            ascii_[byte] = test(std::string_view(&character, 1));
        }
    }

    bool operator()(std::string_view character) const {
        if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80)
            return ascii_[static_cast<unsigned char>(character[0])];
        return test_(character);
    }

private:
    Test test_;
    std::array<bool, 0x80> ascii_{};
};

}  // namespace dravel

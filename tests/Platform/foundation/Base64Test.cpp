#include "Platform/foundation/Base64.h"

#include <gtest/gtest.h>

namespace dravel::platform {
namespace {

TEST(Base64Test, DecodesEitherAlphabetWithOrWithoutPadding) {
    struct Case {
        std::string_view text;
        Base64Alphabet alphabet;
        std::optional<std::string> bytes;
    };
    const std::vector<Case> cases{
        {"aGk=", Base64Alphabet::standard, "hi"},
        {"aGk", Base64Alphabet::standard, "hi"},
        {"", Base64Alphabet::standard, ""},
        {"+/8=", Base64Alphabet::standard, "\xFB\xFF"},
        {"-_8=", Base64Alphabet::urlSafe, "\xFB\xFF"},
        {"-/8", Base64Alphabet::either, "\xFB\xFF"},
        // A character of the other alphabet, of none, padding inside the
        // text, or one character too many.
        {"-_8=", Base64Alphabet::standard, std::nullopt},
        {"+/8=", Base64Alphabet::urlSafe, std::nullopt},
        {"a*==", Base64Alphabet::either, std::nullopt},
        {"aG=k", Base64Alphabet::standard, std::nullopt},
        {"aGk=a", Base64Alphabet::standard, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64Decoded(c.text, c.alphabet), c.bytes) << c.text;
        const auto bytes = base64DecodedBytes(c.text, c.alphabet);
        ASSERT_EQ(bytes.has_value(), c.bytes.has_value()) << c.text;
        if (bytes) EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *c.bytes) << c.text;
    }
}

}  // namespace
}  // namespace dravel::platform

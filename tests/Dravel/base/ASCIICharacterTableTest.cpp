#include "Dravel/base/ASCIICharacterTable.h"

#include "Dravel/base/TextHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravel {
namespace {

// Every ASCII character alone, then characters the table must not answer:
// ASCII letters carrying marks, CR LF, longer clusters, ill-formed bytes.
std::vector<std::string> charactersToJudge() {
    std::vector<std::string> out;
    for (int byte = 0; byte < 0x80; ++byte) out.push_back(std::string(1, static_cast<char>(byte)));
    for (const char* other : {"a\u0301", "\r\n", " \u0301", "-\u0308", "\u00E9", "\u2019", "\u00A0", "\u2028",
                              "\U0001F468\u200D\U0001F469", "\u0600a", "\xFF", "\x80", ""})
        out.push_back(other);
    return out;
}

TEST(ASCIICharacterTableTest, AnswersAsTheTestItself) {
    struct Case {
        const char* name;
        ASCIICharacterTable::Test test;
    };
    const Case cases[] = {
        {"whitespace", isWhitespaceCharacter},
        {"letter category", isLetterCategoryCharacter},
        {"letter", isLetterCharacter},
        {"alphanumeric", isAlphanumericCharacter},
        {"line break", isLineBreakCharacter},
        // Tests that look past the first byte get their own answer for clusters.
        {"one byte", [](std::string_view ch) { return ch.size() == 1; }},
        {"a joiner alone", [](std::string_view ch) { return ch == "'" || ch == "-" || ch == "\u2019"; }},
    };
    const std::vector<std::string> characters = charactersToJudge();
    for (const Case& c : cases) {
        const ASCIICharacterTable table(c.test);
        for (const std::string& character : characters)
            EXPECT_EQ(table(character), c.test(character)) << c.name << ": \"" << character << "\"";
    }
}

}  // namespace
}  // namespace dravel

// How many BackSpace presses a GTK field takes to remove a text before its
// caret: a whole cluster where the script keeps its clusters whole, a code
// point of the decomposed cluster per press where Pango says it does not.

#include "Platform/x11/PangoBackspaceRule.h"

#include <gtest/gtest.h>

#include <string>

namespace dravel::platform::x11 {
namespace {

TEST(PangoBackspaceRuleTest, CountsThePressesAGtkFieldTakes) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t presses;
    };
    const Case cases[] = {
        {"nothing", "", 0},
        {"ASCII", "word", 4},
        {"a precomposed accent", "caf\u00e9", 4},
        {"a combining accent", "cafe\u0301", 4},
        {"two combining marks", "a\u0308\u0301", 1},
        {"a skin-toned emoji", "\U0001F44D\U0001F3FD", 1},
        {"a ZWJ family", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},
        {"a flag", "\U0001F1EB\U0001F1F7", 1},
        {"an emoji with its presentation selector", "\u2764\uFE0F", 1},
        {"Cyrillic", "\u0440\u0443", 2},
        {"Devanagari KA + VOWEL SIGN I", "\u0915\u093F", 2},
        {"Devanagari with a conjunct", "\u0928\u092E\u0938\u094D\u0924\u0947", 6},
        {"Tamil TA + VOWEL SIGN I", "\u0BA4\u0BBF", 2},
        {"a Hangul syllable", "\uD55C", 1},
        {"Hangul conjoining jamo", "\u1112\u1161\u11AB", 3},
        {"a word after a space", "ok \u0915\u093F", 5},
        {"a line break", "a\nb", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(PangoBackspaceRule::pressesToDelete(c.text), c.presses) << c.what;
}

TEST(PangoBackspaceRuleTest, BadBytesCountAsACharacterEach) {
    EXPECT_EQ(PangoBackspaceRule::pressesToDelete(std::string("a\xFF" "b")), 3u);
}

}  // namespace
}  // namespace dravel::platform::x11

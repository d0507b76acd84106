#include "Dravel/context/ScreenTextRedactor.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using platform::Rect;

std::vector<OCRLine> lines(std::initializer_list<const char*> texts) {
    std::vector<OCRLine> out;
    double y = 0.9;
    for (const char* text : texts) {
        out.push_back({text, 0.9f, Rect(0.1, y, 0.5, 0.03)});
        y -= 0.05;
    }
    return out;
}

std::vector<std::string> lineTexts(const std::vector<OCRLine>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(line.text);
    return out;
}

TEST(ScreenTextRedactorTest, RedactsAcrossLinesAndKeepsEachLinesBox) {
    const SensitiveTextRedactor redactor;
    struct Case {
        const char* name;
        std::vector<OCRLine> input;
        std::vector<std::string> output;
    } cases[] = {
        {"nothing to redact", lines({"Lunch at noon?", "Sure"}), {"Lunch at noon?", "Sure"}},
        {"a secret inside a line", lines({"card 4111 1111 1111 1111 ok", "next"}), {"card [redacted] ok", "next"}},
        {"a key block read exactly", lines({"before", "-----BEGIN PRIVATE KEY-----", "abc def", "-----END PRIVATE KEY-----", "after"}),
         {"before", "[redacted]", "after"}},
        {"a key block with misread dashes and a broken body",
         lines({"ao BEGIN RSA PRIVATE KEY—", "MIIE vQIB ADAN", "Bgkq hkiG", "— END RSA PRIVATE KEY ao", "after"}),
         {"[redacted]", "after"}},
        {"a block without its end runs to the last line", lines({"x", "BEGIN PRIVATE KEY", "MIIE", "tail"}),
         {"x", "[redacted]"}},
    };
    for (const auto& c : cases) {
        const auto out = ScreenTextRedactor::redactedLines(redactor, c.input);
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(lineTexts(*out), c.output) << c.name;
    }
    const auto kept = ScreenTextRedactor::redactedLines(redactor, lines({"first", "card 4111 1111 1111 1111"}));
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)[1].boundingBox, Rect(0.1, 0.85, 0.5, 0.03));
}

TEST(ScreenTextRedactorTest, FailsClosedWhenTheRedactorCannotRun) {
    const SensitiveTextRedactor broken({{"broken", "(", SensitiveTextRedactor::Replacement::always}});
    EXPECT_FALSE(ScreenTextRedactor::redactedLines(broken, lines({"harmless"})));
}

}  // namespace
}  // namespace dravel

#include "Platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <optional>

namespace dravel::platform {
namespace {

TEST(JsonTest, ParsesValidDocuments) {
    auto v = parseJson(R"( {"a": [1, 2.5, "x\u00e9"], "b": null} )");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ((*v)["a"][2].get<std::string>(), "x\u00E9");
    EXPECT_TRUE((*v)["b"].is_null());
    auto ordered = parseOrderedJson(R"({"z":1,"a":2})");
    ASSERT_TRUE(ordered.has_value());
    EXPECT_EQ(dumpJson(*ordered), R"({"z":1,"a":2})");
}

TEST(JsonTest, ReportsErrorsInsteadOfThrowing) {
    struct Case {
        const char* text;
        JsonError::Kind kind;
    };
    for (auto [text, kind] : {Case{"", JsonError::Kind::emptyInput}, Case{"  \n", JsonError::Kind::emptyInput},
                              Case{"{\"a\":}", JsonError::Kind::syntax}, Case{"[1,2", JsonError::Kind::syntax},
                              Case{"1 2", JsonError::Kind::syntax}, Case{"\"\xFF\"", JsonError::Kind::syntax}}) {
        auto v = parseJson(text);
        ASSERT_FALSE(v.has_value()) << text;
        EXPECT_EQ(v.error().kind, kind) << text;
        EXPECT_FALSE(v.error().description().empty());
    }
    EXPECT_EQ(parseJson("[1,}").error().byteOffset, 3u);
}

TEST(JsonTest, RefusesDocumentsPastTheirLimitsUnread) {
    struct Case {
        std::string text;
        JsonLimits limits;
        std::optional<JsonError::Kind> error;
    };
    const std::string nested = std::string(300, '[') + std::string(300, ']');
    const Case cases[] = {
        {nested, {}, JsonError::Kind::tooDeep},
        {nested, {.maxDepth = 300}, std::nullopt},
        {R"({"a": "[[[[[[", "b": {"c": [1]}})", {.maxDepth = 3}, std::nullopt},  // brackets in strings do not count
        {R"({"a": "\"[[[["})", {.maxDepth = 1}, std::nullopt},
        {R"({"b": {"c": [1]}})", {.maxDepth = 2}, JsonError::Kind::tooDeep},
        {R"([1, 2, 3])", {.maxBytes = 8}, JsonError::Kind::tooLarge},
        {R"([1, 2, 3])", {.maxBytes = 9}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        auto parsed = parseJson(c.text, c.limits);
        EXPECT_EQ(parsed.has_value(), !c.error);
        if (!parsed && c.error) {
            EXPECT_EQ(parsed.error().kind, *c.error);
        }
    }
}

TEST(JsonTest, DumpsInvalidUTF8WithReplacement) {
    Json v = {{"text", std::string("a\xFF" "b")}};
    EXPECT_EQ(dumpJson(v), "{\"text\":\"a\uFFFDb\"}");
    EXPECT_EQ(dumpJson(Json::array({1, 2}), 1), "[\n 1,\n 2\n]");
}

}  // namespace
}  // namespace dravel::platform

#include "Dravel/prompt/SurfaceContext.h"
#include "Dravel/prompt/SuggestionRequest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dravel {
namespace {

TEST(SurfaceContextTest, RendersOneLine) {
    using C = AppSurfaceClass;
    struct Case { SurfaceContext context; std::vector<std::string> expected; };
    const std::vector<Case> cases{
        {{C::email, "Mail", "Weekly update", std::nullopt, std::nullopt}, {"Format: email; App: Mail; Title: Weekly update."}},
        {{C::codeEditor, "Xcode", "main.swift", std::nullopt, std::nullopt}, {}},
        {{C::terminal, "Terminal", std::nullopt, std::nullopt, std::nullopt}, {}},
        {{C::browser, "Safari", "Docs", "example.com", "Search"},
         {"Format: web text; App: Safari; Domain: example.com; Title: Docs; Field: Search."}},
        {{C::chat, "Slack", std::nullopt, "example.com", std::nullopt}, {"Format: chat; App: Slack."}},
        {{C::other, "Notes", std::nullopt, std::nullopt, std::nullopt}, {"Format: text; App: Notes."}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.context.promptLines(), c.expected) << c.context.applicationName;
}

TEST(SurfaceContextTest, NormalizesDomains) {
    struct Case { std::optional<std::string> address; std::optional<std::string> expected; };
    const std::vector<Case> cases{
        {"https://Docs.Example.COM/path", "docs.example.com"},
        {"https://www.www.example.com", "www.example.com"},
        {"https://www.", std::nullopt},
        {"justaword", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SurfaceContext::normalizedDomain(c.address), c.expected) << c.address.value_or("<none>");
}

TEST(SurfaceContextTest, CleansWindowTitles) {
    struct Case { std::optional<std::string> title; std::string app; std::optional<std::string> expected; };
    const std::vector<Case> cases{
        {"Weekly update \u2014 MAIL", "Mail", "Weekly update"},
        {"Mail", "Mail", "Mail"},
        {"Mail - Inbox", "Mail", "Mail - Inbox"},
        {"Draft - notes - Mail", "Mail", "Draft - notes"},
        {"Report \u2013 Pages", "Pages", "Report"},
        {"two   spaces", "X", "two spaces"},
        {"tab\tinside\nbreak", "X", "tabinsidebreak"},
        {"say \"hi\"", "X", "say hi"},
        {std::string(100, 'a'), "X", std::string(80, 'a')},
        {"   ", "X", std::nullopt},
        {" - Mail", "Mail", "- Mail"},
        {std::nullopt, "X", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SurfaceContext::cleanedWindowTitle(c.title, c.app), c.expected) << c.title.value_or("<none>");
}

TEST(SuggestionRequestTest, EqualityAndRecords) {
    SuggestionRequest a;
    a.requestID = "req_aaaaaaaa";
    SuggestionRequest b = a;
    EXPECT_EQ(a, b);
    b.requestID = "req_bbbbbbbb";
    EXPECT_NE(a, b);
    b = a;
    b.temperature = std::nan("");
    a.temperature = std::nan("");
    EXPECT_NE(a, b);
    EXPECT_EQ(SuggestionKind::correction("teh"), SuggestionKind::correction("teh"));
    EXPECT_NE(SuggestionKind::correction("teh"), SuggestionKind::continuation());
    a.prompt = "caf\u00E9 \U0001F600";
    EXPECT_EQ(a.promptByteCount(), 10u);
}

}  // namespace
}  // namespace dravel

#include "Dravel/focus/AXTextGeometryResolver.h"
#include "Dravel/focus/CaretAdvanceSampler.h"
#include "Dravel/focus/CaretRange.h"
#include "Dravel/focus/DisplayGeometry.h"
#include "Dravel/focus/FieldPurposeHeuristics.h"
#include "Dravel/focus/FocusRecords.h"
#include "Dravel/focus/MarkedTextRanges.h"
#include "Dravel/focus/RetryPacing.h"

#include <gtest/gtest.h>

#include <functional>

namespace dravel {
namespace {

using namespace std::chrono_literals;
namespace H = FieldPurposeHeuristics;

// ---- 3.105 run placement

TEST(RunPlacementTest, AlignmentAndPlacementTable) {
    const struct {
        std::vector<std::string> runs;
        std::string text;
        long caret;
        RunPlacement expected;
    } cases[] = {
        {{"see the ", "cat"}, "see the cat", 9, {1, 1.0 / 3, RunAlignment::aligned, 0, 8, false}},
        {{"cat", "at"}, "cat at", 6, {1, 1, RunAlignment::aligned, 0, 4, false}},
        {{"ab", "cd"}, "xyz wvu", 3, {1, 0.5, RunAlignment::legacyCumulative, 0, 0, true}},
        {{"hello", "zzz"}, "hello world", 5, {0, 1, RunAlignment::partiallyAligned, 0, 0, false}},
        // Three units after the first run and three before the second.
        {{"abc", "xyz"}, "abc 123456 xyz", 6, {0, 1, RunAlignment::aligned, 3, 0, false}},
        {{"abc", "xyz"}, "abc\n23456 xyz", 6, {0, 1, RunAlignment::aligned, 0, 0, false}},
        // Halfway between goes to the earlier run.
        {{"ab", "cd"}, "ab    cd", 4, {0, 1, RunAlignment::aligned, 2, 0, false}},
        {{"ab", "cd"}, "ab    cd", 5, {1, 0, RunAlignment::aligned, 0, 6, false}},
        // No-break spaces are normalised before matching.
        {{"a\u00A0b"}, "a b", 3, {0, 1, RunAlignment::aligned, 0, 0, false}},
        // The caret before the first located run.
        {{"cd"}, "ab cd", 1, {0, 0, RunAlignment::aligned, 0, 3, false}},
    };
    for (const auto& c : cases) {
        auto p = AXTextGeometryResolver::runPlacement(c.runs, c.text, c.caret);
        ASSERT_TRUE(p) << c.text;
        EXPECT_EQ(*p, c.expected) << c.text << " caret " << c.caret;
    }
    EXPECT_FALSE(AXTextGeometryResolver::runPlacement({}, "x", 0));
}

TEST(RunPlacementTest, LocatingRespectsWordBoundariesAndSecondPass) {
    EXPECT_EQ(AXTextGeometryResolver::alignRuns({"at"}, "cat at"), (std::vector<LocatedRun>{{0, {4, 2}}}));
    // Only inside a word: the second pass finds it without the boundary test.
    EXPECT_EQ(AXTextGeometryResolver::alignRuns({"at"}, "cats"), (std::vector<LocatedRun>{{0, {1, 2}}}));
    EXPECT_TRUE(AXTextGeometryResolver::alignRuns({"  ", ""}, "a  b").empty());
}

TEST(RunPlacementTest, GapLegacyAndParagraphText) {
    EXPECT_EQ(AXTextGeometryResolver::sameLineGap(0, 65, std::string(70, 'a')), 0);
    EXPECT_EQ(AXTextGeometryResolver::sameLineGap(0, 64, std::string(70, 'a')), 64);
    EXPECT_EQ(AXTextGeometryResolver::legacyRunPlacement({"ab", "cd"}, 9), (std::pair<long, double>{1, 1.0}));
    EXPECT_EQ(AXTextGeometryResolver::paragraphTextBeforeCaret("one\ntwo three", 4, false, 9), "two t");
    EXPECT_EQ(AXTextGeometryResolver::paragraphTextBeforeCaret("one\ntwo", 0, true, 6), "tw");
    EXPECT_EQ(AXTextGeometryResolver::paragraphTextBeforeCaret("abc", 3, false, 2), "");
    EXPECT_EQ(AXTextGeometryResolver::lastLine("ab\r\ncd", 99), "cd");
}

// ---- 3.106 matching with line feeds

TEST(MatchSkippingLineFeedsTest, AnchoredMatchTable) {
    const struct {
        std::u16string needle, value;
        std::optional<std::pair<long, long>> expected;
    } cases[] = {
        {u"ab", u"a\nb", std::pair{0L, 3L}},
        {u"a", u"a\nb", std::pair{0L, 1L}},
        {u"", u"\nx", std::pair{0L, 0L}},
        {u"ab", u"ba", std::nullopt},
        {u"abc", u"ab", std::nullopt},
        {u"ab", u"a\rb", std::nullopt},
        {u"a\nb", u"a\nb", std::pair{0L, 3L}},
        {u"a\nb", u"ab", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(matchSkippingLineFeeds(c.needle, c.value, 0), c.expected);
    EXPECT_EQ(matchSkippingLineFeeds(u"b", u"a\n\nb", 1), (std::pair{3L, 4L}));
}

// ---- 3.107 caret advance sampling

CaretAdvanceSampler::Observation obs(double x, long caret, std::string text, double y = 500, bool positioned = true) {
    return {x, y, caret, std::move(text), positioned};
}

TEST(CaretAdvanceSamplerTest, ObservationSequences) {
    struct Step {
        double x;
        long caret;
        std::string text;
        double y = 500;
        bool positioned = true;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::optional<CaretAdvanceSampler::Sample> expected;
    } cases[] = {
        {"four letters are too few", {{0, 0, ""}, {7, 1, "t"}, {14, 2, "te"}, {21, 3, "tes"}, {28, 4, "test"}}, std::nullopt},
        {"twelve letters",
         {{0, 0, ""}, {7, 1, "a"}, {14, 2, "ab"}, {21, 3, "abc"}, {28, 4, "abcd"}, {35, 5, "abcde"}, {42, 6, "abcdef"},
          {49, 7, "abcdefg"}, {56, 8, "abcdefgh"}, {63, 9, "abcdefghi"}, {70, 10, "abcdefghij"}, {77, 11, "abcdefghijk"},
          {84, 12, "abcdefghijkl"}},
         CaretAdvanceSampler::Sample{"abcdefghijkl", 84}},
        {"text ahead then caret",
         {{0, 0, ""}, {70, 10, "abcdefghij"}, {70, 11, "abcdefghijk"}, {77, 11, "abcdefghijk"}, {84, 12, "abcdefghijkl"}},
         std::nullopt},
        {"caret ahead then text",
         {{0, 0, "abcdefghij"}, {7, 0, "abcdefghij"}, {7, 1, "abcdefghijk"}},
         std::nullopt},
        {"a paste of twenty resets", {{0, 0, ""}, {140, 20, "abcdefghijklmnopqrst"}}, std::nullopt},
        {"moving a line by two resets",
         {{0, 0, ""}, {7, 1, "a"}, {14, 2, "ab", 502}}, std::nullopt},
        {"unpositioned observations change nothing",
         {{0, 0, ""}, {7, 1, "a"}, {999, 50, "zzz", 100, false}, {14, 2, "ab"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        CaretAdvanceSampler sampler;
        std::optional<CaretAdvanceSampler::Sample> result;
        for (const auto& s : c.steps) result = sampler.observe(obs(s.x, s.caret, s.text, s.y, s.positioned));
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

TEST(CaretAdvanceSamplerTest, LagCasesAddOnePieceAndWhitespaceEndsAreHeldBack) {
    CaretAdvanceSampler s;
    s.observe(obs(0, 0, "x"));
    s.observe(obs(0, 1, "xa"));
    EXPECT_EQ(s.lag, CaretAdvanceSampler::Lag::textAhead("a"));
    s.observe(obs(7, 1, "xa"));
    EXPECT_EQ(s.chunks, (std::vector<CaretAdvanceSampler::Sample>{{"a", 7}}));

    CaretAdvanceSampler t;
    t.observe(obs(0, 0, "x"));
    t.observe(obs(7, 0, "x"));
    EXPECT_EQ(t.lag, CaretAdvanceSampler::Lag::caretAhead(7));
    t.observe(obs(7, 1, "xb"));
    EXPECT_EQ(t.chunks, (std::vector<CaretAdvanceSampler::Sample>{{"b", 7}}));

    CaretAdvanceSampler w;
    w.chunks = {{"abcdefghijkl", 84}, {" ", 3}};
    EXPECT_EQ(w.currentSample(), (CaretAdvanceSampler::Sample{"abcdefghijkl", 84}));
    w.chunks.push_back({"m", 7});
    EXPECT_EQ(w.currentSample(), (CaretAdvanceSampler::Sample{"abcdefghijkl m", 94}));
}

TEST(CaretAdvanceSamplerTest, StoreStartsAfreshForANewKey) {
    CaretAdvanceSampleStore store;
    std::string text;
    for (int i = 0; i <= 12; ++i) {
        store.record(obs(7.0 * i, i, text), "field-1");
        text += static_cast<char>('a' + i);
    }
    EXPECT_TRUE(store.entry().sampler.currentSample());
    EXPECT_FALSE(store.record(obs(0, 0, ""), "field-2"));
    EXPECT_TRUE(store.entry().sampler.chunks.empty());
}

// ---- 3.222 heuristics

TEST(FieldPurposeHeuristicsTest, WholeWordsAndCredentialLabels) {
    EXPECT_TRUE(H::containsWholeWord("pin", "enter your pin"));
    EXPECT_TRUE(H::containsWholeWord("pin", "pin:"));
    EXPECT_FALSE(H::containsWholeWord("pin", "spinner"));
    EXPECT_FALSE(H::containsWholeWord("pin", "pin2"));
    EXPECT_TRUE(H::containsWholeWord("sign in", "please sign in."));
    const std::pair<const char*, bool> labels[] = {{"Email", true}, {"E-mail address", true}, {"Email subject", false},
                                                   {"Search email", false}, {"Passwort", true}, {"Pinned notes", false}};
    for (auto [l, expected] : labels) EXPECT_EQ(H::looksLikeCredentialLabel(l), expected) << l;
}

TEST(FieldPurposeHeuristicsTest, CredentialIdentifiers) {
    for (const char* yes : {"userName", "user_name", "login-email-2", "verificationCode", "your-email-address",
                            "cardNumber", "otp"}) {
        EXPECT_TRUE(H::isCredentialIdentifier(yes)) << yes;
    }
    for (const char* no : {"accountNumber", "id", "subject", "spinner", "search", "--", ""}) {
        EXPECT_FALSE(H::isCredentialIdentifier(no)) << no;
    }
    EXPECT_FALSE(H::isCredentialIdentifier(std::string(61, '1') + "email"));
    EXPECT_TRUE(H::isCredentialIdentifier(std::string(59, '1') + "email"));
}

TEST(FieldPurposeHeuristicsTest, EmailShapeAndSearchWords) {
    const std::pair<std::optional<std::string>, bool> emails[] = {
        {" \n a@b.c \n", true}, {"name@", true}, {"a b@c", false}, {"a/b@c", false}, {"a:b@c", false},
        {"a@b@c", false}, {"", false}, {std::nullopt, false}};
    for (const auto& [v, expected] : emails) EXPECT_EQ(H::looksLikeEmailAddress(v), expected) << v.value_or("<none>");
    for (const char* yes : {"searchQuery", "site-search-input", "SearchBox", "mySearch", "SearchField", "search_box", "querySearch"}) {
        EXPECT_TRUE(H::identifierContainsSearchWord(std::string(yes))) << yes;
    }
    for (const char* no : {"researchNotes", "researchInput", ""}) EXPECT_FALSE(H::identifierContainsSearchWord(std::string(no)));
}

TEST(FieldPurposeHeuristicsTest, SearchFieldSignals) {
    using S = SearchFieldSignal;
    const struct {
        const char* role;
        std::optional<std::string> subrole;
        std::vector<std::optional<std::string>> labels;
        std::optional<std::string> dom;
        std::optional<S> expected;
    } cases[] = {
        {"AXStaticText", {}, {"Search"}, {}, std::nullopt},
        {"AXSearchField", {}, {"Search or enter website name"}, {}, std::nullopt},
        {"AXSearchField", {}, {}, {}, S::declared},
        {"AXTextField", "AXSearchField", {std::nullopt, ""}, {}, S::declared},
        {"AXTextField", {}, {"Search mail"}, {}, S::inferred},
        {"AXTextField", {}, {"— Find in page"}, {}, S::inferred},
        {"AXTextField", {}, {"Finder tags"}, {}, std::nullopt},
        {"AXTextField", {}, {"Name"}, "siteSearchInput", S::inferred},
    };
    for (const auto& c : cases) EXPECT_EQ(H::searchFieldSignal(c.role, c.subrole, c.labels, c.dom), c.expected);
}

TEST(FieldPurposeHeuristicsTest, SecretsPasswordsDirectionAndWebHosts) {
    EXPECT_TRUE(H::containsSecretFragment({"Insecure connection"}));
    EXPECT_FALSE(H::containsSecretFragment({std::nullopt, "", "Notes"}));
    const std::pair<const char*, bool> passwords[] = {{"Contrasena", true}, {"Kennwort bestätigen", true},
                                                      {"mój haslo", true}, {"zahaslo", false}, {"hasłach", true},
                                                      {"ŞİFRE", true}, {"Notes", false}};
    for (auto [t, expected] : passwords) EXPECT_EQ(H::mentionsPassword(t), expected) << t;
    EXPECT_TRUE(H::describesSecretField("secure text field", std::nullopt, std::nullopt));
    EXPECT_FALSE(H::describesSecretField("Senha", std::nullopt, std::nullopt));
    EXPECT_TRUE(H::describesSecretField(std::nullopt, "Senha", std::nullopt));
    const std::pair<const char*, bool> directions[] = {{"שלום", true}, {"مرحبا", true}, {"שלום 123 !", true},
                                                       {"שלום abc", false}, {"", false}, {"123", false},
                                                       {"abc\u200F", true}};
    for (auto [t, expected] : directions) EXPECT_EQ(H::isRightToLeftText(t), expected) << t;
    EXPECT_TRUE(H::isWebContentHost(std::string("com.apple.Safari"), false));
    EXPECT_TRUE(H::isWebContentHost(std::string("com.google.Chrome.canary"), false));
    EXPECT_TRUE(H::isWebContentHost(std::string("com.microsoft.VSCode"), false));
    EXPECT_FALSE(H::isWebContentHost(std::string("com.apple.TextEdit"), false));
    EXPECT_TRUE(H::isWebContentHost(std::string("com.apple.TextEdit"), true));
    EXPECT_FALSE(H::isWebContentHost(std::nullopt, false));
}

// ---- 3.224 retry pacing

TEST(RetryPacingTest, IntervalsAndBudgets) {
    const platform::MonotonicTime t(std::chrono::hours(1));
    RetryPacing pacing{250ms, std::nullopt};
    EXPECT_TRUE(pacing.allowsAttempt(t));
    pacing.recordAttempt(t);
    EXPECT_FALSE(pacing.allowsAttempt(t + 200ms));
    EXPECT_TRUE(pacing.allowsAttempt(t + 250ms));
    EXPECT_FALSE(pacing.allowsAttempt(t - 1s));
    RetryBudget budget{6, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(budget.allowsAttempt());
        budget.recordAttempt();
    }
    EXPECT_FALSE(budget.allowsAttempt());
    EXPECT_FALSE((RetryBudget{0, 0}).allowsAttempt());
}

// ---- 3.234 marked text

TEST(MarkedTextRangesTest, TrailingMarkedRangeAndChip) {
    EXPECT_EQ(removingTrailingMarkedRange("abcdef", {2, 1}, {3, 2}), "abcf");
    EXPECT_EQ(removingTrailingMarkedRange("abcdef", {2, 2}, {3, 2}), "abcdef");
    EXPECT_EQ(removingTrailingMarkedRange("abcdef", {2, 0}, {4, 10}), "abcd");
    EXPECT_EQ(removingTrailingMarkedRange("abcdef", {2, 0}, {4, 0}), "abcdef");
    EXPECT_EQ(removingTrailingMarkedRange("a😀b", {0, 0}, {1, 2}), "ab");

    const std::optional<std::string> gmail = "https://mail.google.com/mail/u/0/";
    const struct {
        std::string text;
        platform::TextRange selection;
        std::optional<std::string> page;
        std::optional<platform::TextRange> expected;
    } cases[] = {
        {"hi there\ntab", {2, 0}, gmail, platform::TextRange{2, 10}},
        {"hi there\ntab\nmore", {2, 0}, gmail, platform::TextRange{2, 10}},
        {"hi\ntab", {2, 0}, gmail, std::nullopt},
        {"hi" + std::string(160, 'x') + "\ntab", {2, 0}, gmail, platform::TextRange{2, 164}},
        {"hi" + std::string(161, 'x') + "\ntab", {2, 0}, gmail, std::nullopt},
        {"hi x\ntabs", {2, 0}, gmail, std::nullopt},
        {"hi x\ntab", {2, 1}, gmail, std::nullopt},
        {"hi x\ntab", {2, 0}, std::string("https://Mail.google.com/"), std::nullopt},
        {"hi x\ntab", {2, 0}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(inlineSuggestionChipRange(c.text, c.selection, c.page), c.expected) << c.text;
}

// ---- 3.233 display geometry

TEST(DisplayGeometryTest, BestDisplayFlipsAndBackingPixels) {
    const DisplayGeometry primary{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 900), 2};
    const DisplayGeometry second{Rect(1440, 200, 1920, 1080), Rect(1440, -380, 1920, 1080), 1};
    const std::vector<DisplayGeometry> both{primary, second};
    EXPECT_EQ(primary.flip(Rect(100, 100, 10, 20)), Rect(100, 780, 10, 20));
    EXPECT_EQ(second.flip(Rect(1500, -300, 10, 20)), Rect(1500, 1180, 10, 20));
    EXPECT_EQ(DisplayGeometry::bestDisplay(Rect(1435, 10, 10, 10), both), second);
    const std::vector<DisplayGeometry> apart{DisplayGeometry{Rect(0, 0, 100, 100), Rect(0, 0, 100, 100), 1},
                                             DisplayGeometry{Rect(200, 0, 100, 100), Rect(200, 0, 100, 100), 1}};
    EXPECT_EQ(DisplayGeometry::bestDisplay(Rect(90, 10, 130, 10), apart), apart[1]);
    EXPECT_EQ(DisplayGeometry::bestDisplay(Rect(90, 10, 120, 10), apart), apart[0]);
    EXPECT_FALSE(DisplayGeometry::bestDisplay(Rect(5000, 5000, 1, 1), both));
    EXPECT_EQ(DisplayGeometry::backingPixelCandidates(Rect(2000, 1000, 40, 20), {primary}),
              (std::vector<Rect>{Rect(1000, 390, 20, 10)}));
    EXPECT_TRUE(DisplayGeometry::backingPixelCandidates(Rect(2000, 1000, 40, 20),
                                                        {DisplayGeometry{primary.appKitFrame, primary.coreGraphicsBounds, 0}})
                    .empty());
}

// ---- 3.201 and 3.203 records

FocusedInputSnapshot snapshot() {
    FocusedInputSnapshot s;
    s.applicationName = "Notes";
    s.bundleIdentifier = "com.apple.Notes";
    s.processIdentifier = 42;
    s.focusChangeSequence = 3;
    s.windowTitle = "Groceries";
    return s;
}

TEST(FocusRecordsTest, TextStateIsCaretTextAndSecrecyOnly) {
    FocusedInputSnapshot base = snapshot();
    base.precedingText = "Hello::";
    base.trailingText = "world";
    base.selection = {7, 0};
    const struct {
        const char* change;
        std::function<void(FocusedInputSnapshot&)> apply;
        bool sameState;
    } cases[] = {
        {"caret", [](auto& s) { s.selection.location = 6; }, false},
        {"selection length", [](auto& s) { s.selection.length = 1; }, false},
        {"text before", [](auto& s) { s.precedingText = "Hello:"; }, false},
        {"text after", [](auto& s) { s.trailingText = "world!"; }, false},
        {"secrecy", [](auto& s) { s.isSecure = true; }, false},
        // The same characters split differently around the caret.
        {"split", [](auto& s) { s.precedingText = "Hello"; s.trailingText = "::world"; }, false},
        {"caret rectangle", [](auto& s) { s.caretRect = Rect(0, 0, 2, 17.0001); }, true},
        {"unreadable trailing text", [](auto& s) { s.trailingTextUnavailable = true; }, true},
        {"window title", [](auto& s) { s.windowTitle = "Other"; }, true},
        {"focus episode", [](auto& s) { s.focusChangeSequence += 1; }, true},
    };
    for (const auto& c : cases) {
        FocusedInputSnapshot changed = base;
        c.apply(changed);
        EXPECT_EQ(changed.textState() == base.textState(), c.sameState) << c.change;
    }

    FocusedInputSnapshot a = snapshot(), b = snapshot();
    b.caretRect = Rect(0, 0, 2, 17.0001);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.sessionIdentity(), b.sessionIdentity());
    b = snapshot();
    b.windowTitle = "Other";
    EXPECT_NE(a.sessionIdentity(), b.sessionIdentity());

    FocusedInputSnapshot web = snapshot();
    web.bundleIdentifier = "COM.Google.Chrome.beta";
    FocusedInputSnapshot web2 = web;
    web2.windowTitle = "Another page";
    EXPECT_EQ(web.sessionIdentity(), web2.sessionIdentity());
    EXPECT_FALSE(web.sessionIdentity().windowTitle);
    FocusedInputSnapshot addressed = snapshot();
    addressed.focusedURLString = "https://example.com";
    EXPECT_FALSE(addressed.sessionIdentity().windowTitle);
    EXPECT_EQ(std::hash<FocusedInputSessionIdentity>{}(a.sessionIdentity()),
              std::hash<FocusedInputSessionIdentity>{}(snapshot().sessionIdentity()));
}

TEST(FocusRecordsTest, FillingMissingFieldsAndRequirements) {
    FocusedInputSessionIdentity bare{1, "com.apple.Notes", 2, std::nullopt, std::nullopt};
    FocusedInputSessionIdentity titled{9, "x", 9, std::nullopt, "Title"};
    FocusedInputSessionIdentity addressed{9, "x", 9, "https://a", "T"};
    EXPECT_EQ(bare.fillingMissingFields(titled).windowTitle, "Title");
    EXPECT_EQ(bare.fillingMissingFields(titled).processIdentifier, 1);
    FocusedInputSessionIdentity browser{1, "com.apple.Safari", 2, std::nullopt, std::nullopt};
    EXPECT_FALSE(browser.fillingMissingFields(titled).windowTitle);
    EXPECT_EQ(bare.fillingMissingFields(addressed).focusedURLString, "https://a");
    EXPECT_FALSE(bare.fillingMissingFields(addressed).windowTitle);

    EXPECT_EQ(missingReason(FocusCapabilityRequirement::caretBounds), "Missing caret bounds.");
    EXPECT_FALSE(focusCapabilityRequirement("TextValue"));
    EXPECT_FALSE(focusCapabilityRequirement(""));
    EXPECT_EQ(focusCapabilityRequirement("editableTarget"), FocusCapabilityRequirement::editableTarget);
    EXPECT_NE(FocusCapability::blocked("x"), FocusCapability::unsupported("x"));
    EXPECT_EQ(FocusCapability::blocked("x").summary(), "Blocked");
    EXPECT_EQ(caretSourceDetail("runs-partial"), CaretSourceDetail::runsPartiallyAligned);
    EXPECT_FALSE(caretSourceDetail("runsPartiallyAligned"));
    EXPECT_FALSE(caretSourceDetail("Zero-length"));
}

TEST(FocusGeometryRecordsTest, EqualityAndColour) {
    ObservedContentEdges a{1, 2, true, std::nullopt, std::nullopt, std::nullopt};
    ObservedContentEdges b = a;
    b.linePitch = 18;
    EXPECT_NE(a, b);
    HostTextMetrics m1, m2;
    EXPECT_EQ(m1, m2);
    m1.lineRect = Rect(0, 0, 10, 10);
    m2.lineRect = Rect(10, 10, -10, -10);
    EXPECT_EQ(m1, m2);
    EXPECT_EQ(hexString(1.0, 0.5, 0.0), "FF8000");
    EXPECT_FALSE(hexString(std::nan(""), 0, 0));
    EXPECT_NE(LineContentEdgesOutcome::emptyLine(12), LineContentEdgesOutcome::emptyLine(13));
    EXPECT_NE(LineContentEdgesOutcome::emptyLine(12), LineContentEdgesOutcome::unavailable());
    EXPECT_EQ(LineContentEdgesOutcome::unavailable(), LineContentEdgesOutcome::unavailable());
}

}  // namespace
}  // namespace dravel

#include "Dravel/session/SuggestionSessionReconciler.h"

#include "Dravel/base/TerminalApplications.h"
#include "SuggestionTestSupport.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

namespace R = SuggestionSessionReconciler;
using testing_support::context;
using testing_support::session;
using Lag = HostPublicationLag;

struct ReconcileCase {
    std::string name;
    long consumed;
    Lag lag;
    std::string livePreceding;
    // Expected: a hide reason, or the kept consumed count, advancement and lag.
    std::string hideReason;
    long keptConsumed = 0;
    std::optional<long> advancement;
    Lag keptLag;
};

class SuggestionSessionReconcilerTableTest : public ::testing::TestWithParam<ReconcileCase> {};

TEST_P(SuggestionSessionReconcilerTableTest, Outcome) {
    const ReconcileCase& c = GetParam();
    const ActiveSuggestionSession s = session("Dear ", "John, thanks", c.consumed);
    const auto outcome = R::reconcile(s, context(c.livePreceding), c.lag);
    if (!c.hideReason.empty()) {
        ASSERT_TRUE(outcome.hide()) << c.name;
        EXPECT_EQ(outcome.hide()->reason, c.hideReason) << c.name;
        return;
    }
    ASSERT_TRUE(outcome.keep()) << c.name << ": " << (outcome.hide() ? outcome.hide()->reason : "");
    EXPECT_EQ(outcome.keep()->session.consumedCharacterCount, c.keptConsumed) << c.name;
    EXPECT_EQ(outcome.keep()->advancement ? std::optional<long>(outcome.keep()->advancement->advancedBy) : std::nullopt,
              c.advancement)
        << c.name;
    EXPECT_EQ(outcome.keep()->lag, c.keptLag) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SuggestionSessionReconcilerTableTest,
    ::testing::Values(
        ReconcileCase{"typed two", 0, Lag::settled(), "Dear Jo", "", 2, 2, Lag::settled()},
        ReconcileCase{"diverged", 0, Lag::settled(), "Dear Ja",
                      std::string(R::kDivergedReason)},
        ReconcileCase{"anchor lost", 0, Lag::settled(), "Dea", std::string(R::kAnchorMismatchReason)},
        ReconcileCase{"insert not shown yet", 5, Lag::awaitingSyntheticInsert(5), "Dear ", "", 5, std::nullopt,
                      Lag::awaitingSyntheticInsert(5)},
        ReconcileCase{"insert shown", 5, Lag::awaitingSyntheticInsert(5), "Dear John,", "", 5, std::nullopt,
                      Lag::settled()},
        ReconcileCase{"insert shown and typed on", 5, Lag::awaitingSyntheticInsert(5), "Dear John, t", "", 7, 2,
                      Lag::settled()},
        ReconcileCase{"partially undone", 5, Lag::settled(), "Dear Jo",
                      std::string(R::kPartiallyUndoneReason)},
        ReconcileCase{"typed ahead of host", 4, Lag::awaitingTypedInput(2, 4), "Dear Jo", "", 4, std::nullopt,
                      Lag::awaitingTypedInput(2, 4)},
        ReconcileCase{"typed ahead settles", 4, Lag::awaitingTypedInput(2, 4), "Dear John", "", 4, std::nullopt,
                      Lag::settled()},
        ReconcileCase{"typed ahead undone", 4, Lag::awaitingTypedInput(2, 4), "Dear J",
                      std::string(R::kPartiallyUndoneReason)},
        ReconcileCase{"no-break space matches a space", 5, Lag::settled(), "Dear John,\u00A0t", "", 7, 2,
                      Lag::settled()},
        ReconcileCase{"insert pending hides no divergence", 5, Lag::awaitingSyntheticInsert(5), "Dear Jx", "", 5,
                      std::nullopt, Lag::awaitingSyntheticInsert(5)}),
    [](const auto& paramInfo) {
        std::string n = paramInfo.param.name;
        for (char& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(SuggestionSessionReconcilerTest, CanonicallyEquivalentTypingAdvances) {
    const ActiveSuggestionSession s = session("Le ", "caf\u00E9 noir");
    const auto outcome = R::reconcile(s, context("Le cafe\u0301"), Lag::settled());
    ASSERT_TRUE(outcome.keep());
    EXPECT_EQ(outcome.keep()->session.consumedCharacterCount, 4);
}

// A browser's rich text spells the space typed last as a no-break space and
// turns it back into a space when the next character comes; a line break
// inserted with a suggestion may come back as a paragraph separator. The
// session follows as it does in plain text, and typed input settles.
TEST(SuggestionSessionReconcilerTest, TheHostsOwnSpellingsOfTypedTextKeepTheSession) {
    const ActiveSuggestionSession s = session("The weather\u00A0", "is sunny\nToday");
    auto outcome = R::reconcile(s, context("The weather is"), Lag::settled());
    ASSERT_TRUE(outcome.keep()) << outcome.hide()->reason;
    EXPECT_EQ(outcome.keep()->session.consumedCharacterCount, 2);

    outcome = R::reconcile(s.withConsumedCharacterCount(3), context("The weather is\u00A0"),
                           Lag::awaitingTypedInput(0, 3));
    ASSERT_TRUE(outcome.keep()) << outcome.hide()->reason;
    EXPECT_EQ(outcome.keep()->lag, Lag::settled());

    outcome = R::reconcile(s.withConsumedCharacterCount(9), context("The weather is sunny\u2029"),
                           Lag::awaitingSyntheticInsert(9));
    ASSERT_TRUE(outcome.keep()) << outcome.hide()->reason;
    EXPECT_EQ(outcome.keep()->session.consumedCharacterCount, 9);
    EXPECT_EQ(outcome.keep()->lag, Lag::settled());

    outcome = R::reconcile(session("The weather ", "is", 0, true, "\u00A0end"), context("The weather ", " end"),
                           Lag::settled());
    EXPECT_TRUE(outcome.keep());
}

TEST(SuggestionSessionReconcilerTest, TrailingTextChangeReportsUTF16Lengths) {
    const ActiveSuggestionSession s = session("Dear ", "John", 0, true, " end");
    auto outcome = R::reconcile(s, context("Dear ", " ending"), Lag::settled());
    ASSERT_TRUE(outcome.hide());
    EXPECT_EQ(outcome.hide()->reason, "Overlay hidden because text after the caret changed (4 -> 7 chars).");
    outcome = R::reconcile(s, context("Dear ", "\U0001F600"), Lag::settled());
    ASSERT_TRUE(outcome.hide());
    EXPECT_EQ(outcome.hide()->reason, "Overlay hidden because text after the caret changed (4 -> 2 chars).");
}

TEST(SuggestionSessionReconcilerTest, SelectionAndFocusChange) {
    const ActiveSuggestionSession s = session("Dear ", "John");
    FocusedInputContext live = context("Dear ");
    live.selection = TextRange{2, 1};
    EXPECT_EQ(R::reconcile(s, live, Lag::settled()).hide()->reason, R::kSelectionReason);

    live = context("Dear ");
    live.focusChangeSequence = 8;
    EXPECT_EQ(R::reconcile(s, live, Lag::settled()).hide()->reason, R::kFocusChangedReason);
}

TEST(SuggestionSessionReconcilerTest, WindowTitlesSplitOnlyWhenBothPresent) {
    ActiveSuggestionSession s = session("Dear ", "John");
    s.baseContext.windowTitle = "Draft 1";
    FocusedInputContext live = context("Dear ");
    live.windowTitle = "Draft 2";
    EXPECT_TRUE(R::reconcile(s, live, Lag::settled()).hide());
    live.windowTitle.reset();
    EXPECT_TRUE(R::reconcile(s, live, Lag::settled()).keep());
}

TEST(SuggestionSessionReconcilerTest, LineScopedTerminalComparesOnlyTheCaretLine) {
    ASSERT_FALSE(lineScopedTerminalBundleIdentifiers().empty());
    const std::string terminal = *lineScopedTerminalBundleIdentifiers().begin();
    ActiveSuggestionSession s = session("$ ls\nold output\n$ git st", "atus", 0, true, "  \n more");
    s.baseContext.bundleIdentifier = terminal;
    FocusedInputContext live = context("$ ls\nchanged above\n$ git st", "     \n other");
    live.bundleIdentifier = terminal;
    const auto outcome = R::reconcile(s, live, Lag::settled());
    ASSERT_TRUE(outcome.keep()) << outcome.hide()->reason;
    EXPECT_EQ(R::comparedText(s, live).basePreceding, "$ git st");
    EXPECT_EQ(R::comparableTrailingLine("  a \t b  \nrest"), " a b");
}

// A long document's text before the caret is the last 4096 units of it:
// a key slides that window by the typed text, and the suggestion's anchor
// is found where the window now begins.
TEST(SuggestionSessionReconcilerTest, ALongDocumentsWindowSlidesAlongTheTypedText) {
    std::string document;
    for (int line = 0; document.size() < 10'000; ++line) document += "Line " + std::to_string(line) + " of the text.\n";
    document += "Dear ";
    auto window = [](std::string_view text) { return std::string(text.substr(text.size() - 4096)); };
    const ActiveSuggestionSession s = session(window(document), "John, thanks");
    struct Case {
        const char* name;
        std::string live;
        std::string hideReason;
        long consumed = 0;
    };
    for (const Case& c : {
             Case{"one typed", window(document + "J"), "", 1},
             Case{"three typed", window(document + "Joh"), "", 3},
             Case{"nothing typed", window(document), "", 0},
             Case{"typed apart", window(document + "Ja"), std::string(R::kDivergedReason)},
             Case{"caret moved back", window(document.substr(0, document.size() - 1)),
                  std::string(R::kAnchorMismatchReason)},
             Case{"edited just before the caret", window(document.substr(0, document.size() - 2) + "x J"),
                  std::string(R::kAnchorMismatchReason)},
             // A short text holds the field from its start: it never slides.
             Case{"short text cut", "ear J", std::string(R::kAnchorMismatchReason)},
         }) {
        SCOPED_TRACE(c.name);
        const auto outcome = R::reconcile(s, context(c.live), Lag::settled());
        if (!c.hideReason.empty()) {
            ASSERT_TRUE(outcome.hide());
            EXPECT_EQ(outcome.hide()->reason, c.hideReason);
            continue;
        }
        ASSERT_TRUE(outcome.keep()) << outcome.hide()->reason;
        EXPECT_EQ(outcome.keep()->session.consumedCharacterCount, c.consumed);
    }
    // Typed ahead of the host, then shown by it: settled.
    const auto settled =
        R::reconcile(session(window(document), "John, thanks", 3), context(window(document + "Joh")),
                     Lag::awaitingTypedInput(1, 3));
    ASSERT_TRUE(settled.keep());
    EXPECT_EQ(settled.keep()->lag, Lag::settled());
}

TEST(SuggestionSessionReconcilerTest, AdvancedByTypedText) {
    const ActiveSuggestionSession s = session("", "Hello", 4);
    EXPECT_EQ(R::advanced(s, "o")->consumedCharacterCount, 5);
    EXPECT_FALSE(R::advanced(s, "x"));
    EXPECT_FALSE(R::advanced(s, "\n"));
    EXPECT_FALSE(R::advanced(s, "\t"));
    EXPECT_FALSE(R::advanced(s, ""));
    ActiveSuggestionSession correction = s;
    correction.kind = SuggestionKind::correction("Helo");
    EXPECT_FALSE(R::advanced(correction, "o"));
    EXPECT_TRUE(R::containsControlCharacters("a\u200Bb"));
    EXPECT_FALSE(R::containsControlCharacters("plain"));
}

TEST(SuggestionSessionReconcilerTest, HostHasPublished) {
    const FocusedInputSnapshot before = testing_support::field("Hello");
    const HostPublishBaseline loose = HostPublishBaseline::from(&before, false);
    const HostPublishBaseline strict = HostPublishBaseline::from(&before, true);
    EXPECT_TRUE(R::hostHasPublished(loose, nullptr));
    EXPECT_FALSE(R::hostHasPublished(loose, &before));
    FocusedInputSnapshot moved = before;
    moved.selection.location = 2;
    EXPECT_TRUE(R::hostHasPublished(loose, &moved));
    EXPECT_FALSE(R::hostHasPublished(strict, &moved));
    const FocusedInputSnapshot typed = testing_support::field("Hello!");
    EXPECT_TRUE(R::hostHasPublished(strict, &typed));
    const HostPublishBaseline none = HostPublishBaseline::from(nullptr, false);
    EXPECT_FALSE(R::hostHasPublished(none, nullptr));
    EXPECT_TRUE(R::hostHasPublished(none, &before));
}

}  // namespace
}  // namespace dravel

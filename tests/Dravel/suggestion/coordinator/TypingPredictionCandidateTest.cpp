#include "Dravel/suggestion/TypingPredictionCandidate.h"

#include "Platform/foundation/Text.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace dravel::testing {
namespace {

constexpr std::uint64_t kGeneration = 7;
const std::string kBase = "Dear team, the report is rea";

// The uptime reading `milliseconds` after the clock's epoch.
platform::MonotonicTime at(std::int64_t milliseconds) {
    return platform::MonotonicTime{} + std::chrono::milliseconds(milliseconds);
}

TypingPredictionCandidate candidateWith(std::string typed = {}, bool requiresInitial = false) {
    TypingPredictionCandidate candidate(FocusedInputContext(makeInput(kBase, " Thanks."), kGeneration), requiresInitial);
    candidate.typedText = std::move(typed);
    return candidate;
}

SuggestionResult resultText(const std::string& text, std::uint64_t generation = kGeneration) {
    SuggestionResult result;
    result.generation = generation;
    result.rawText = " raw " + text;
    result.text = text;
    result.latency = 0.12;
    result.suppressionReason = "kept";
    result.spacingIsExact = true;
    return result;
}

// The host shows the base text followed by `shown`, caret at its end.
FocusedInputSnapshot hostShowing(const std::string& shown) { return makeInput(kBase + shown, " Thanks."); }

TEST(TypingPredictionCandidateTest, PathOfSnapshots) {
    struct Case {
        const char* name;
        std::string typed;
        std::function<FocusedInputSnapshot()> snapshot;
        bool matches;
        bool fullyPublished;
    };
    const std::vector<Case> cases = {
        {"request text itself, nothing typed", "", [] { return hostShowing(""); }, true, true},
        {"nothing typed, host shows more", "", [] { return hostShowing("d"); }, false, false},
        {"host shows nothing of the typing yet", "dy", [] { return hostShowing(""); }, true, false},
        {"host shows part of the typing", "dy", [] { return hostShowing("d"); }, true, false},
        {"host shows all of the typing", "dy", [] { return hostShowing("dy"); }, true, true},
        {"host ahead of the typing", "dy", [] { return hostShowing("dy!"); }, false, false},
        {"host shows other text", "dy", [] { return hostShowing("x"); }, false, false},
        {"caret moved back", "dy",
         [] {
             auto s = hostShowing("d");
             s.selection.location -= 1;
             return s;
         },
         false, false},
        {"text selected", "dy",
         [] {
             auto s = hostShowing("d");
             s.selection = TextRange{s.selection.location - 1, 1};
             return s;
         },
         false, false},
        {"secure field", "dy",
         [] {
             auto s = hostShowing("d");
             s.isSecure = true;
             return s;
         },
         false, false},
        {"text after the caret changed", "dy", [] { return makeInput(kBase + "d", " Thanks!"); }, false, false},
        {"another field", "dy",
         [] {
             auto s = hostShowing("d");
             s.elementIdentifier = "4242-2";
             return s;
         },
         false, false},
        {"another editing session", "dy", [] { return makeInput(kBase + "d", " Thanks.", 2); }, false, false},
        {"canonically equivalent typing", "dy caf\u00e9", [] { return hostShowing("dy cafe\u0301"); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TypingPredictionCandidate candidate = candidateWith(c.typed);
        const FocusedInputSnapshot snapshot = c.snapshot();
        EXPECT_EQ(candidate.matches(snapshot), c.matches);
        EXPECT_EQ(candidate.isFullyPublished(snapshot), c.fullyPublished);
        EXPECT_EQ(candidate.isHostBehind(snapshot), c.matches && !c.fullyPublished);
    }
    EXPECT_FALSE(candidateWith("dy").isHostBehind(std::nullopt));
}

TEST(TypingPredictionCandidateTest, TypedAheadLimitCountsCharacters) {
    TypingPredictionCandidate candidate = candidateWith(std::string(62, 'a') + "\u00e9");  // 63 characters
    EXPECT_TRUE(candidate.appendTypedText("e\u0301", hostShowing(""), at(1'000)));  // one character: 64
    EXPECT_EQ(platform::text::graphemeCount(candidate.typedText), 64u);
    const TypingPredictionCandidate before = candidate;
    EXPECT_FALSE(candidate.appendTypedText("b", hostShowing(""), at(1'000)));
    EXPECT_EQ(candidate, before);
}

TEST(TypingPredictionCandidateTest, RefusalsLeaveTheRecordUnchanged) {
    struct Case {
        const char* name;
        std::string newText;
        platform::MonotonicTime now;
        FocusedInputSnapshot snapshot;
    };
    const std::vector<Case> cases = {
        {"snapshot off the path", "d", at(1'000), hostShowing("x")},
        {"empty text", "", at(1'000), hostShowing("")},
        {"control character", "\t", at(1'000), hostShowing("")},
        {"contradicts the answer", "x", at(1'000), hostShowing("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypingPredictionCandidate candidate = candidateWith();
        candidate.answer = TypingPredictionCandidate::Answer::partial(resultText("dy for review"));
        const TypingPredictionCandidate before = candidate;
        EXPECT_FALSE(candidate.appendTypedText(c.newText, c.snapshot, c.now));
        EXPECT_EQ(candidate, before);
    }
}

TEST(TypingPredictionCandidateTest, PendingAnswerAbsorbsTypingUntilTheBehindBudgetIsSpent) {
    TypingPredictionCandidate candidate = candidateWith();
    ASSERT_TRUE(candidate.appendTypedText("d", hostShowing(""), at(10'000)));
    EXPECT_EQ(candidate.behindSince, at(10'000));
    EXPECT_EQ(candidate.lastInputAt, at(10'000));
    ASSERT_TRUE(candidate.appendTypedText("y", hostShowing("d"), at(10'100)));
    EXPECT_EQ(candidate.behindSince, at(10'000)) << "keeps the first time while the typing stays ahead";

    // From 0.15 s after falling behind, even covered typing is refused.
    ASSERT_TRUE(candidate.absorb(resultText("d"), false));  // a partial that does not cover the typing
    EXPECT_FALSE(candidate.appendTypedText(" ", hostShowing("dy"), at(10'160)));
    EXPECT_EQ(candidate.typedText, "dy");

    // A covering partial restores coverage; typing is absorbed again.
    ASSERT_TRUE(candidate.absorb(resultText("dy for review"), false));
    EXPECT_FALSE(candidate.behindSince.has_value());
    EXPECT_TRUE(candidate.appendTypedText(" ", hostShowing("dy"), at(10'200)));
    EXPECT_FALSE(candidate.behindSince.has_value());
    EXPECT_EQ(candidate.typedText, "dy ");
}

TEST(TypingPredictionCandidateTest, InitialPredictionRequiredBeforeTypingIsAbsorbed) {
    TypingPredictionCandidate candidate = candidateWith({}, true);
    EXPECT_FALSE(candidate.appendTypedText("d", hostShowing(""), at(1'000)));
    candidate.answer = TypingPredictionCandidate::Answer::partial(resultText(""));
    EXPECT_FALSE(candidate.appendTypedText("d", hostShowing(""), at(1'000))) << "an empty partial is no prediction";
    ASSERT_TRUE(candidate.absorb(resultText("dy"), false));
    EXPECT_TRUE(candidate.appendTypedText("d", hostShowing(""), at(1'000)));
    EXPECT_FALSE(candidate.behindSince.has_value());
}

TEST(TypingPredictionCandidateTest, TypingPastTheAnswer) {
    // Past a partial: absorbed, and the typing is now ahead.
    TypingPredictionCandidate partial = candidateWith("d");
    partial.answer = TypingPredictionCandidate::Answer::partial(resultText("dy"));
    EXPECT_TRUE(partial.appendTypedText("y ", hostShowing("d"), at(2'000)));
    EXPECT_EQ(partial.behindSince, at(2'000));

    // Past a complete answer: refused.
    TypingPredictionCandidate complete = candidateWith("d");
    complete.answer = TypingPredictionCandidate::Answer::complete(resultText("dy"));
    EXPECT_TRUE(complete.appendTypedText("y", hostShowing("d"), at(2'000)));
    EXPECT_FALSE(complete.appendTypedText(" ", hostShowing("dy"), at(2'010)));
    EXPECT_EQ(complete.typedText, "dy");
}

TEST(TypingPredictionCandidateTest, AbsorbingResults) {
    struct Case {
        const char* name;
        std::string typed;
        std::optional<std::string> takenPartial;
        bool completed;
        SuggestionResult result;
        bool isFinal;
        bool expected;
        TypingPredictionCandidate::Answer::Kind answerAfter;
        std::string answerTextAfter;
    };
    using Kind = TypingPredictionCandidate::Answer::Kind;
    const std::vector<Case> cases = {
        {"other generation", "d", std::nullopt, false, resultText("dy", 8), true, false, Kind::pending, ""},
        {"answer already complete", "d", std::nullopt, true, resultText("dy now"), true, false, Kind::complete, "dy"},
        {"final covering the typing", "d", "d", false, resultText("dy now"), true, true, Kind::complete, "dy now"},
        {"final not covering the typing", "dx", "d", false, resultText("dy now"), true, false, Kind::partial, "d"},
        {"shorter partial ignored", "dzz", "dy fo", false, resultText("dy"), false, true, Kind::partial, "dy fo"},
        {"revised partial ignored", "d", "dy fo", false, resultText("dy ba"), false, true, Kind::partial, "dy fo"},
        {"first partial covering", "d", std::nullopt, false, resultText("dy"), false, true, Kind::partial, "dy"},
        {"first partial behind the typing", "dy f", std::nullopt, false, resultText("dy"), false, true, Kind::partial,
         "dy"},
        {"first partial diverging", "dx", std::nullopt, false, resultText("dy"), false, false, Kind::pending, ""},
        {"extending partial diverging", "dx", "d", false, resultText("dy"), false, false, Kind::partial, "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypingPredictionCandidate candidate = candidateWith(c.typed);
        if (c.completed) candidate.answer = TypingPredictionCandidate::Answer::complete(resultText("dy"));
        if (c.takenPartial) candidate.answer = TypingPredictionCandidate::Answer::partial(resultText(*c.takenPartial));
        EXPECT_EQ(candidate.absorb(c.result, c.isFinal), c.expected);
        EXPECT_EQ(candidate.answer.kind, c.answerAfter);
        if (c.answerAfter != Kind::pending) {
            EXPECT_EQ(candidate.answer.result.text, c.answerTextAfter);
        }
    }
}

TEST(TypingPredictionCandidateTest, CoveringResultsClearTheBehindMark) {
    TypingPredictionCandidate candidate = candidateWith("dy");
    candidate.behindSince = at(3'000);
    ASSERT_TRUE(candidate.absorb(resultText("d"), false));
    EXPECT_EQ(candidate.behindSince, at(3'000)) << "a partial behind the typing keeps it";
    ASSERT_TRUE(candidate.absorb(resultText("dy now"), true));
    EXPECT_FALSE(candidate.behindSince.has_value());
}

TEST(TypingPredictionCandidateTest, Deadline) {
    TypingPredictionCandidate candidate = candidateWith("dy");
    candidate.behindSince = at(10'000);
    candidate.lastInputAt = at(10'050);
    EXPECT_EQ(*candidate.deadline(hostShowing("d")), at(10'150));

    candidate.behindSince.reset();
    EXPECT_EQ(*candidate.deadline(hostShowing("d")), at(10'450));
    EXPECT_FALSE(candidate.deadline(hostShowing("dy")).has_value()) << "host caught up, answer covers";

    candidate.behindSince = at(10'400);
    EXPECT_EQ(*candidate.deadline(hostShowing("dy")), at(10'550));

    EXPECT_FALSE(candidateWith().deadline(hostShowing("")).has_value());
}

TEST(TypingPredictionCandidateTest, RebasedResultCutsTheTypedCharacters) {
    TypingPredictionCandidate candidate = candidateWith("dy \u00e9t");  // five characters
    const SuggestionResult result = resultText("dy \u00e9t\u00e9 \U0001F44D done");

    const auto rebased = candidate.rebasedResult(result, hostShowing("dy \u00e9t"), 12);
    ASSERT_TRUE(rebased.has_value());
    EXPECT_EQ(rebased->text, "\u00e9 \U0001F44D done");
    EXPECT_EQ(rebased->generation, 12u);
    EXPECT_EQ(rebased->rawText, result.rawText);
    EXPECT_EQ(rebased->latency, result.latency);
    EXPECT_EQ(rebased->suppressionReason, result.suppressionReason);
    EXPECT_FALSE(rebased->spacingIsExact);

    EXPECT_FALSE(candidate.rebasedResult(result, hostShowing("dy \u00e9"), 12).has_value()) << "host behind";
    EXPECT_FALSE(candidate.rebasedResult(resultText("dy \u00e9t\u00e9", 6), hostShowing("dy \u00e9t"), 12).has_value());
    EXPECT_FALSE(candidate.rebasedResult(resultText("dy at"), hostShowing("dy \u00e9t"), 12).has_value());

    const auto unchanged = candidateWith().rebasedResult(result, hostShowing(""), 13);
    ASSERT_TRUE(unchanged.has_value());
    EXPECT_EQ(unchanged->text, result.text);
    EXPECT_EQ(unchanged->generation, 13u);
    EXPECT_FALSE(unchanged->spacingIsExact);
}

TEST(TypingPredictionCandidateTest, CarryingOverComparesBaseAndTypedText) {
    const FocusedInputContext base(makeInput("Hello wo", " end"), 3);
    TypingPredictionCandidate candidate(base, false);
    candidate.typedText = "rl";
    struct Case {
        const char* name;
        std::string preceding;
        std::string trailing;
        bool consistent;
    };
    const std::vector<Case> cases{
        {"the base text", "Hello wo", " end", true},
        {"the base and the typed text", "Hello world", " end", false},
        {"exactly base plus typed", "Hello worl", " end", true},
        {"other trailing text", "Hello wo", " fin", false},
        {"less than the base", "Hello w", " end", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(candidate.carriesOverTo(makeInput(c.preceding, c.trailing)),
                  c.consistent);
    }
}

}  // namespace
}  // namespace dravel::testing

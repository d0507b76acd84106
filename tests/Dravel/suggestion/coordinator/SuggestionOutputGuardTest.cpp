#include "Dravel/suggestion/SuggestionOutputGuard.h"
#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace dravel::testing {
namespace {

using namespace std::chrono_literals;

using Assessment = CompletionSeamGuard::SpellingAssessment;

struct GuardFixture {
    FakeSpellChecker spellChecker;
    FakeSymSpell symSpell;
    FakeLanguageResolver languageResolver;
    SuggestionOutputGuard guard{spellChecker, symSpell, languageResolver};
    GuardFixture() { guard.useSettings(defaultTestSettings()); }
};

TEST(SuggestionOutputGuardTest, SpellingAssessmentsAreAskedOncePerSpelling) {
    GuardFixture f;
    f.spellChecker.misspellings["Teh"] = std::nullopt;
    f.spellChecker.misspellings["teh"] = std::string("the");
    EXPECT_EQ(f.guard.spellingAssessment(""), Assessment::known);
    EXPECT_EQ(f.guard.spellingAssessment("Teh"), Assessment::uncorrectableTypo);
    EXPECT_EQ(f.guard.spellingAssessment("teh"), Assessment::correctableTypo);
    EXPECT_EQ(f.guard.spellingAssessment("the"), Assessment::known);

    // The checker is asked once per spelling, also across requests: its
    // guesses cost a dictionary search on every keystroke otherwise.
    f.spellChecker.misspellings.clear();
    EXPECT_EQ(f.guard.spellingAssessment("teh"), Assessment::correctableTypo);
    f.guard.beginRequest();
    EXPECT_EQ(f.guard.spellingAssessment("teh"), Assessment::correctableTypo);
    EXPECT_EQ(f.guard.spellingAssessment("Teh"), Assessment::uncorrectableTypo);
}

TEST(SuggestionOutputGuardTest, WordsOfTheFieldAreKnownToTheSeamGuard) {
    GuardFixture f;
    f.spellChecker.misspellings["recieve"] = std::string("receive");
    // A misspelled leading word is refused, unless the field already uses it.
    const FocusedInputContext bare(makeInput("I "), 1);
    const auto refused = f.guard.verdict(bare, "recieve it", true);
    EXPECT_NE(refused.kind, CompletionSeamGuard::Outcome::Kind::accept);
    EXPECT_EQ(SuggestionOutputGuard::verdictCounter(refused.verdict.kind), "leadingWordMisspelling");
    const FocusedInputContext known(makeInput("Her word is Recieve. I "), 1);
    EXPECT_EQ(f.guard.verdict(known, "recieve it", true).kind, CompletionSeamGuard::Outcome::Kind::accept);
}

TEST(SuggestionOutputGuardTest, ADismissedSuggestionStaysDismissedInItsField) {
    GuardFixture f;
    const FocusedInputContext field(makeInput("Hello "), 1);
    f.guard.recordDismissal(field, "world", platform::MonotonicTime(10s));
    EXPECT_TRUE(f.guard.wasDismissed(field, "world", platform::MonotonicTime(11s)));
    auto other = makeInput("Hello ");
    other.elementIdentifier = "4242-9";
    EXPECT_FALSE(f.guard.wasDismissed(FocusedInputContext(other, 1), "world", platform::MonotonicTime(11s)));
}

}  // namespace
}  // namespace dravel::testing

#include "Dravel/prompt/CompletionSeamGuard.h"

#include <gtest/gtest.h>

#include <map>

namespace dravel {
namespace {

using Guard = CompletionSeamGuard;
using A = Guard::SpellingAssessment;
using O = Guard::Outcome;
using V = Guard::Verdict;

// Known unless listed; words are looked up as given.
Guard::Assessor assessor(std::map<std::string, A> words) {
    return [words = std::move(words)](std::string_view word) {
        const auto it = words.find(std::string(word));
        return it == words.end() ? A::known : it->second;
    };
}

TEST(CompletionSeamGuardTest, JudgesTheSeam) {
    struct Case {
        std::string name;
        std::string typed;
        std::string completion;
        bool isFinal;
        std::map<std::string, A> words;
        O expected;
    };
    const std::vector<Case> cases{
        {"empty completion", "Hello", "", true, {}, O::undecided()},
        {"four exclamation marks", "Wow", "!!!! yes", true, {}, O::reject(V::junkPunctuationRun())},
        {"run continues the user's row", "Wow!!", "!!!! yes", true, {}, O::accept("!!!! yes", false)},
        {"dash run inside", "a --", "b ---- c", true, {}, O::reject(V::junkPunctuationRun())},
        {"misspelled seam", "I recie", "ved the parcel", true, {{"recieved", A::correctableTypo}, {"recie", A::uncorrectableTypo}},
         O::reject(V::seamMisspelling("recieved"))},
        {"finished word, new word", "some", "thing", true, {{"something", A::correctableTypo}},
         O::accept(" thing", false)},
        {"completes the word", "informat", "ion", true, {}, O::accept("ion", false)},
        {"unknown joined word offers only the word", "zorb", "ble more", true, {{"zorbble", A::uncorrectableTypo}},
         O::accept("ble", true)},
        {"typo then a space", "teh", " cat sat", true, {{"teh", A::correctableTypo}}, O::reject(V::abandonedWord("teh"))},
        {"unfinished word then a space", "hel", " hello there", true, {}, O::reject(V::abandonedWord("hel"))},
        {"misspelled leading word", "I ", "recieve it", true, {{"recieve", A::correctableTypo}},
         O::reject(V::leadingWordMisspelling("recieve"))},
        {"capitalised leading word is not checked", "I ", "Recieve it", true, {{"Recieve", A::correctableTypo}},
         O::accept("Recieve it", false)},
        {"token with a digit is not checked", "I ", "recieve2 it", true, {{"recieve2", A::correctableTypo}},
         O::accept("recieve2 it", false)},
        {"streaming inside the first word", "I ", "acco", false, {{"acco", A::uncorrectableTypo}}, O::undecided()},
        {"same text when final", "I ", "acco", true, {{"acco", A::uncorrectableTypo}}, O::accept("acco", false)},
        {"streaming known word", "I ", "account", false, {}, O::accept("account", false)},
        {"streaming short word", "I ", "acc", false, {}, O::undecided()},
        {"streaming fragment ending in a connector", "well", "-", false, {}, O::undecided()},
        {"CJK leading word", "I ", "\u4F60\u597D\u4E16\u754C", true, {{"\u4F60\u597D\u4E16\u754C", A::correctableTypo}},
         O::accept("\u4F60\u597D\u4E16\u754C", false)},
        {"punctuation only while streaming", "I ", "...", false, {}, O::undecided()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Guard::verdict(c.typed, c.completion, c.isFinal, assessor(c.words)), c.expected) << c.name;
}

TEST(CompletionSeamGuardTest, LeadingWordParts) {
    const auto lw = Guard::leadingWord("I ", "don't stop");
    EXPECT_EQ(lw.kind, Guard::LeadingWord::Kind::candidate);
    EXPECT_EQ(lw.word, "don't");
    EXPECT_TRUE(lw.followedByMore);
    const auto end = Guard::leadingWord("I ", "hello-");
    EXPECT_EQ(end.kind, Guard::LeadingWord::Kind::candidate);
    EXPECT_FALSE(end.followedByMore);
    EXPECT_EQ(Guard::leadingWord("I ", "iPhone case").kind, Guard::LeadingWord::Kind::nothingToCheck);
    EXPECT_EQ(Guard::leadingWord("word", "ing more").kind, Guard::LeadingWord::Kind::nothingToCheck);
    EXPECT_EQ(Guard::seamWord("I recie", "ved it"), std::optional<std::string>("recieved"));
    EXPECT_EQ(Guard::seamWord("I a", "n"), std::nullopt);
}

}  // namespace
}  // namespace dravel

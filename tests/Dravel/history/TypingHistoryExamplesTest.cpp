#include "Dravel/history/TypingHistoryStore.h"
#include "Dravel/prompt/SuggestionRequest.h"

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using testing::HistoryFixture;
using Selector = TypingHistoryExampleSelector;

std::string words(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "w" + std::to_string(i) + (i % 5 == 0 ? "\n" : " ");
    return text;
}

std::string joined(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += (i > from ? " w" : "w") + std::to_string(i);
    return text;
}

TEST(TypingHistoryExamplesTest, TheQueryCountsWordsInWholeSteps) {
    const std::vector<std::tuple<int, std::optional<std::string>, std::string>> cases{
        {7, std::nullopt, " "},
        {8, std::nullopt, joined(1, 8) + " "},
        {15, "Inbox", joined(1, 8) + " Inbox"},
        {23, std::nullopt, joined(1, 16) + " "},
        {24, std::nullopt, joined(1, 24) + " "},
        {71, std::nullopt, joined(1, 48) + " "},
        {100, std::nullopt, joined(49, 96) + " "},
    };
    for (const auto& [count, title, expected] : cases)
        EXPECT_EQ(Selector::queryText(words(count), title), expected) << count;
}

TEST(TypingHistoryExamplesTest, ExamplesStayWhileTheyRemainAmongTheBestPassages) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Selector::rotateExamples({"A", "B"}, {"A", "C", "B", "D"}, {"A", "C"}), (V{"A", "B"}));
    EXPECT_EQ(Selector::rotateExamples({"A", "B"}, {"A", "C", "D"}, {"A", "C"}), (V{"A", "C"}));
    EXPECT_EQ(Selector::rotateExamples({"X"}, {"A", "C"}, {"A", "C"}), (V{"A", "C"}));
    EXPECT_EQ(Selector::rotateExamples({"A", "B"}, {"A", "B"}, {"A"}), (V{"A", "B"}));
}

struct ExamplesFixture : HistoryFixture {
    std::unique_ptr<TypingHistoryStore> store;
    ExamplesFixture() {
        std::vector<TypingHistoryRecord> records;
        for (int i = 0; i < 6; ++i)
            records.push_back(testing::makeRecord("Budget review for the marketing team number " + std::to_string(i) +
                                                  ". Quarterly numbers look solid."));
        for (int i = 0; i < 6; ++i)
            records.push_back(testing::makeRecord("see you tomorrow at the office then, best regards"));
        EXPECT_TRUE(vault().save(records));
        store = makeRecordingStore();
    }
    FocusedInputContext context(std::string preceding, std::string trailing = "") {
        FocusedInputContext c;
        c.bundleIdentifier = "org.sample.notes";
        c.processIdentifier = 41;
        c.elementIdentifier = "field";
        c.precedingText = std::move(preceding);
        c.trailingText = std::move(trailing);
        return c;
    }
    SuggestionRequest request(std::string preceding, std::string trailing = "") {
        SuggestionRequest r;
        r.context.bundleIdentifier = "org.sample.notes";
        r.context.precedingText = std::move(preceding);
        r.context.trailingText = std::move(trailing);
        return r;
    }
};

TEST(TypingHistoryExamplesTest, ExamplesComeFromTheIndexOncePerQueryAndNeverForTheEndpoint) {
    ExamplesFixture f;
    ASSERT_TRUE(f.store->hasSearchStructures());
    const auto c = f.context("Notes on the quarterly budget review marketing numbers for the team");
    auto examples = f.store->historyExamples(c, SuggestionEngineKind::llamaOpenSource);
    EXPECT_EQ(examples.size(), 2u);
    EXPECT_EQ(f.store->historyExamples(c, SuggestionEngineKind::appleIntelligence), examples);
    EXPECT_EQ(f.store->exampleSelector().searchCount(), 1u);
    EXPECT_TRUE(f.store->historyExamples(c, SuggestionEngineKind::openAICompatible).empty());
    EXPECT_FALSE(f.store->phraseContinuation(f.request("see you "), SuggestionEngineKind::openAICompatible));
    f.store->setUsingHistory(false);
    EXPECT_TRUE(f.store->historyExamples(c, SuggestionEngineKind::llamaOpenSource).empty());
    EXPECT_FALSE(f.store->phraseContinuation(f.request("see you "), SuggestionEngineKind::llamaOpenSource));
}

TEST(TypingHistoryExamplesTest, APhraseContinuesOnlyAtTheEndOfTheCaretsLine) {
    ExamplesFixture f;
    const std::vector<std::pair<std::string, bool>> trailing{
        {"", true}, {"   \t", true}, {"  \nnext line", true}, {" word", false}, {"x\n", false}};
    for (const auto& [after, answers] : trailing) {
        auto answer = f.store->phraseContinuation(f.request("see you ", after), SuggestionEngineKind::llamaOpenSource);
        EXPECT_EQ(answer.has_value(), answers) << "[" << after << "]";
        if (answer) {
            EXPECT_EQ(*answer, "tomorrow at the office then, best regards");
        }
    }
    auto limited = f.request("see you ");
    limited.wordRange = SuggestionWordRange{1, 2};
    EXPECT_EQ(f.store->phraseContinuation(limited, SuggestionEngineKind::llamaOpenSource), "tomorrow at");
}

TEST(TypingHistoryExamplesTest, FinishedRecordingsFeedThePhrasePredictions) {
    HistoryFixture f;
    auto store = f.makeRecordingStore();
    for (int i = 0; i < 6; ++i) {
        store->handleFocusSnapshot(testing::makeSnapshot("lunch at noon is fine", "", "org.sample.notes",
                                                         "f" + std::to_string(i)));
    }
    store->handleFocusSnapshot(testing::makeSnapshot("x", "", "org.sample.other", "elsewhere"));
    f.settle();
    SuggestionRequest request;
    request.context.precedingText = "lunch at ";
    EXPECT_EQ(store->phraseContinuation(request, SuggestionEngineKind::llamaOpenSource), "noon is fine");
}

}  // namespace
}  // namespace dravel

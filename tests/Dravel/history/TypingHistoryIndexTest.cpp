#include "Dravel/history/TypingHistoryIndex.h"

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dravel {
namespace {

using testing::makeRecord;

// Nine documents of 40+ characters; "zebra" and "quokka" occur in the first
// one only.
std::vector<TypingHistoryRecord> nineDocuments(std::string bundle = "org.sample.notes",
                                               std::optional<std::string> domain = {}) {
    std::vector<TypingHistoryRecord> records{
        makeRecord("Notes about a zebra and a quokka at the zoo today.", bundle, std::nullopt, 0, domain)};
    for (int i = 1; i < 9; ++i)
        records.push_back(makeRecord("Filler document number " + std::to_string(i) + " with ordinary words.", "org.other"));
    return records;
}

TypingHistoryQuery query(std::string text, std::string bundle = "org.query.app", std::optional<std::string> domain = {},
                         std::string field = "") {
    return TypingHistoryQuery{std::move(text), std::move(bundle), std::move(domain), std::move(field)};
}

TEST(TypingHistoryIndexTest, TokensAreLowerCasedRunsWithoutStopWordsOrSingleCharacters) {
    EXPECT_EQ(TypingHistoryIndex::tokens("The Zebra's 2 big-ears, x y Ünïcode 42"),
              (std::vector<std::string>{"zebra", "big", "ears", "ünïcode", "42"}));
    EXPECT_TRUE(TypingHistoryIndex::tokens("the and of a I ... !!").empty());
    EXPECT_EQ(TypingHistoryIndex::stopWords().size(), 127u);
}

TEST(TypingHistoryIndexTest, ShortRecordsAreNotIndexedAndOnlyTypedTextCounts) {
    TypingHistoryIndex index(std::vector{makeRecord("zebra quokka short"),
                                         makeRecord("zebra quokka typed part and then a long untyped tail follows", "a", 12)});
    EXPECT_EQ(index.documentCount(), 0u);
    EXPECT_TRUE(index.search(query("zebra quokka"), 6, 320).empty());
}

TEST(TypingHistoryIndexTest, ScoresAreIDFSumsRaisedForTheSameApplicationAndDomain) {
    TypingHistoryIndex index(nineDocuments());
    EXPECT_NEAR(*index.inverseDocumentFrequency("zebra"), std::log(10.0) + 1, 1e-12);
    struct Case {
        std::string name;
        TypingHistoryQuery query;
        bool found;
    };
    const std::vector<Case> cases{
        {"two rare terms reach 6.0", query("zebra quokka"), true},
        {"one rare term does not", query("zebra"), false},
        {"one rare term, same application: 4.29", query("zebra", "org.sample.notes"), false},
        {"stop words and punctuation only", query("the and ... a"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(!index.search(c.query, 6, 320).empty(), c.found) << c.name;

    TypingHistoryIndex withDomain(nineDocuments("org.sample.notes", "docs.sample.test"));
    EXPECT_FALSE(withDomain.search(query("zebra", "org.sample.notes", "docs.sample.test"), 6, 320).empty()) << "6.87 with app and domain";
    TypingHistoryIndex withoutDomain(nineDocuments("org.sample.notes"));
    EXPECT_TRUE(withoutDomain.search(query("zebra", "org.sample.notes", std::nullopt), 6, 320).empty())
        << "two absent domains are no match";
}

TEST(TypingHistoryIndexTest, ADocumentTheFieldAlreadyHoldsIsNotReturned) {
    TypingHistoryIndex index(nineDocuments());
    auto q = query("zebra quokka");
    q.currentFieldText = "Draft: Notes about a zebra and a quokka at the zoo today. More";
    EXPECT_TRUE(index.search(q, 6, 320).empty());
}

TEST(TypingHistoryIndexTest, ThePassageGrowsTowardTheBetterNeighbourWithinTheBudget) {
    struct Case {
        std::string name;
        std::string text;
        int budget;
        std::string passage;
    };
    const std::vector<Case> cases{
        {"equal hits: the following sentence joins", "Alpha one. Zebra quokka here. Beta two. Gamma three.", 30,
         "Zebra quokka here. Beta two."},
        {"a zebra on the left wins", "Zebra left. Zebra quokka here. Beta two.", 30, "Zebra left. Zebra quokka here."},
        {"too long: cut back to a blank", "Zebra quokka and many more words run on without any stop at all", 30,
         "Zebra quokka and many more"},
        {"no blank: cut at the budget", "Zebraquokkaquokkaquokkaquokkaquokkaquokka zebra quokka", 20, "Zebraquokkaquokkaquo"},
        {"full stops end sentences", "Zebra quokka... Next line\nwith break", 100, "Zebra quokka. . . Next line with break"},
    };
    for (const Case& c : cases) {
        std::vector<TypingHistoryRecord> records = nineDocuments();
        records[0] = makeRecord(c.text + std::string(c.text.size() < 40 ? 40 - c.text.size() : 0, ' '));
        TypingHistoryIndex index(records);
        auto found = index.search(query("zebra quokka", "org.sample.notes"), 6, c.budget);
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_EQ(found[0].passage, c.passage) << c.name;
    }
}

TEST(TypingHistoryIndexTest, PassagesSkipTheFieldsOwnTextAndRepeats) {
    using Candidate = TypingHistoryIndex::Candidate;
    const std::vector<Candidate> candidates{
        {"The quarterly report is attached, as promised earlier.", "The quarterly report is attached."},
        {"Another document with the same passage in it for sure.", "The quarterly report is attached."},
        {"A third document that ends with the tail being typed now", "A third document."},
        {"A fourth document with its own passage, quite distinct.", "A fourth document."},
    };
    const std::string field = "document that ends with the tail being typed now \n";
    EXPECT_EQ(TypingHistoryIndex::passages(candidates, field, 6),
              (std::vector<std::string>{"The quarterly report is attached.", "A fourth document."}));
    EXPECT_EQ(TypingHistoryIndex::passages(candidates, "", 1), std::vector<std::string>{"The quarterly report is attached."});
    EXPECT_EQ(TypingHistoryIndex::passages(candidates, "Draft: The quarterly report is attached, as promised earlier.", 1),
              std::vector<std::string>{"The quarterly report is attached."});
}

}  // namespace
}  // namespace dravel

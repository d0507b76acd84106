#include "Dravel/history/TypingHistoryStore.h"

#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using testing::HistoryFixture;
using testing::makeSnapshot;

const std::string kFirst = "Thanks for the update on the budget.";

struct RecordingFixture : HistoryFixture {
    std::unique_ptr<TypingHistoryStore> store = makeRecordingStore();
    void type(const FocusSnapshot& snapshot) { store->handleFocusSnapshot(snapshot); }
    std::vector<std::string> texts() {
        store->flush();
        std::vector<std::string> out;
        for (const auto& record : store->records()) out.push_back(record.text);
        return out;
    }
};

TEST(TypingHistoryRecordingTest, FieldsThatMayNotBeRecordedRecordNothingAndEndTheRecording) {
    struct Case {
        std::string name;
        std::function<void(FocusSnapshot&)> change;
        std::vector<std::string> excluded;
        bool predicate = true;
    };
    const std::vector<Case> cases{
        {"password field", [](FocusSnapshot& s) { s.context->isSecure = true; }},
        {"integrated terminal", [](FocusSnapshot& s) { s.context->isIntegratedTerminal = true; }},
        {"terminal application", [](FocusSnapshot& s) { s.context->bundleIdentifier = "com.apple.Terminal"; }},
        {"Linux terminal application", [](FocusSnapshot& s) { s.context->bundleIdentifier = "xfce4-terminal"; }},
        {"line-oriented terminal", [](FocusSnapshot& s) { s.context->bundleIdentifier = "com.mitchellh.ghostty"; }},
        {"excluded application", [](FocusSnapshot&) {}, {"org.sample.other"}},
        {"unsupported field", [](FocusSnapshot& s) { s.capability = FocusCapability::unsupported("no text"); }},
        {"no field", [](FocusSnapshot& s) { s.context.reset(); }},
        {"not recordable here", [](FocusSnapshot&) {}, {}, false},
    };
    for (const Case& c : cases) {
        RecordingFixture f;
        for (const auto& id : c.excluded) f.store->setExcluded(id, true);
        f.store->setRecordingPredicate([&](const FocusSnapshot& s) {
            return c.predicate || s.context->bundleIdentifier != "org.sample.other";
        });
        f.type(makeSnapshot(kFirst));
        auto other = makeSnapshot("A private text that must never be stored anywhere.", "", "org.sample.other", "f2");
        c.change(other);
        f.type(other);
        EXPECT_FALSE(f.store->recorder().active()) << c.name;
        EXPECT_EQ(f.texts(), std::vector<std::string>{kFirst}) << c.name;
    }
}

TEST(TypingHistoryRecordingTest, ARepeatedTextChangesNothingEvenWhenThePredicateTurned) {
    RecordingFixture f;
    bool allowed = true;
    f.store->setRecordingPredicate([&](const FocusSnapshot&) { return allowed; });
    f.type(makeSnapshot(kFirst));
    allowed = false;
    f.type(makeSnapshot(kFirst));
    EXPECT_TRUE(f.store->recorder().active());
}

TEST(TypingHistoryRecordingTest, TwentyCharactersMakeARecordAndShorterTextRemovesIt) {
    RecordingFixture f;
    f.type(makeSnapshot("Nineteen characters"));
    f.type(makeSnapshot("x", "", "org.sample.other", "f2"));
    EXPECT_TRUE(f.texts().empty());
    f.type(makeSnapshot("Twenty characters ok"));
    f.type(makeSnapshot("x", "", "org.sample.other", "f3"));
    EXPECT_EQ(f.texts(), std::vector<std::string>{"Twenty characters ok"});

    RecordingFixture g;
    g.type(makeSnapshot("Twenty characters ok"));
    g.store->flush();
    ASSERT_EQ(g.store->records().size(), 1u);
    g.type(makeSnapshot("Twenty characters o"));
    EXPECT_TRUE(g.texts().empty());
}

TEST(TypingHistoryRecordingTest, ComingBackToAFieldContinuesItsRecordWhileTheTextStillBeginsTheSame) {
    RecordingFixture f;
    f.type(makeSnapshot(kFirst));
    f.type(makeSnapshot("x", "", "org.sample.other", "elsewhere"));
    f.store->flush();
    const TypingHistoryRecord first = f.store->records().at(0);
    f.clock.advance(std::chrono::minutes(2));
    f.type(makeSnapshot(kFirst + " Let us meet on Monday."));
    f.store->flush();
    ASSERT_EQ(f.store->records().size(), 1u);
    EXPECT_EQ(f.store->records()[0].id, first.id);
    EXPECT_EQ(f.store->records()[0].createdAt, first.createdAt);
    EXPECT_GT(f.store->records()[0].updatedAt, first.updatedAt);

    f.type(makeSnapshot("x", "", "org.sample.other", "elsewhere"));
    f.type(makeSnapshot("A cleared field gets a new text now."));
    EXPECT_EQ(f.texts().size(), 2u);
}

TEST(TypingHistoryRecordingTest, InAShortFieldAnUnrelatedTextStartsANewRecordAndEditsContinue) {
    const std::string forty = "The first forty characters of the notes.";
    struct Case {
        std::string name;
        std::string next;
        std::size_t records;
    };
    const std::vector<Case> cases{
        {"replaced by unrelated text", "Completely different words typed in here", 2},
        {"appended to", forty + " And more.", 1},
        {"edited in the middle", "The first forty words of the notes.", 1},
    };
    for (const Case& c : cases) {
        RecordingFixture f;
        f.type(makeSnapshot(forty));
        f.type(makeSnapshot(c.next));
        EXPECT_EQ(f.texts().size(), c.records) << c.name;
    }
}

TEST(TypingHistoryRecordingTest, InALongDocumentTheWindowTitleDecides) {
    std::string longText;
    while (longText.size() < 4200) longText += "Paragraph " + std::to_string(longText.size()) + " of a long report. ";
    const std::string unrelated(4300, 'z');
    struct Case {
        std::string name;
        std::string nextText;
        std::optional<std::string> nextTitle;
        std::size_t records;
    };
    const std::vector<Case> cases{
        {"same title, any text", unrelated, "Report", 1},
        {"new title, old text kept", longText + " tail", "Report (edited)", 1},
        {"new title, old text gone", unrelated, "Other", 2},
    };
    for (const Case& c : cases) {
        RecordingFixture f;
        auto first = makeSnapshot(longText);
        first.context->windowTitle = "Report";
        f.type(first);
        auto next = makeSnapshot(c.nextText);
        next.context->windowTitle = c.nextTitle;
        f.type(next);
        EXPECT_EQ(f.texts().size(), c.records) << c.name;
    }
}

TEST(TypingHistoryRecordingTest, AfterSixtyFiveFinishedRecordingsTheFirstIsForgotten) {
    RecordingFixture f;
    for (int i = 0; i < 65; ++i) {
        f.clock.advance(std::chrono::seconds(1));
        f.type(makeSnapshot("Field number " + std::to_string(i) + " has its text.", "", "org.sample.notes",
                            "field-" + std::to_string(i)));
    }
    f.type(makeSnapshot("x", "", "org.sample.other", "last"));
    const auto& recent = f.store->recorder().recent();
    EXPECT_EQ(recent.size(), 64u);
    EXPECT_FALSE(recent.contains("org.sample.notes|41|field-0"));
    EXPECT_TRUE(recent.contains("org.sample.notes|41|field-1"));
}

TEST(TypingHistoryRecordingTest, SecretsAreRedactedBeforeTheyAreStored) {
    RecordingFixture f;
    f.type(makeSnapshot("Use the key sk-abcdefghijklmnopqrstuv for the test server"));
    f.type(makeSnapshot("x", "", "org.sample.other", "f2"));
    const auto texts = f.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].find("sk-abc"), std::string::npos);
    EXPECT_NE(texts[0].find("[redacted]"), std::string::npos);
}

TEST(TypingHistoryRecordingTest, SwitchingRecordingOffFinishesTheRecording) {
    RecordingFixture f;
    f.type(makeSnapshot(kFirst));
    f.store->setRecording(false);
    EXPECT_FALSE(f.store->recorder().active());
    EXPECT_EQ(f.texts(), std::vector<std::string>{kFirst});
    f.type(makeSnapshot(kFirst + " more"));
    EXPECT_FALSE(f.store->recorder().active());
}

}  // namespace
}  // namespace dravel

#include "Dravel/metrics/SuggestionQualityMetricsStore.h"

#include "Platform/defaults/InMemoryDefaults.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace dravel {
namespace {

using Counters = SuggestionQualityMetricsStore::Counters;

nlohmann::json stored(const platform::UserDefaults& defaults) {
    auto data = defaults.data(SuggestionQualityMetricsStore::kDefaultsKey);
    if (!data) return nullptr;
    return nlohmann::json::parse(data->begin(), data->end());
}

void storeJson(platform::UserDefaults& defaults, std::string_view json) {
    defaults.setData(SuggestionQualityMetricsStore::kDefaultsKey, platform::DefaultsData(json.begin(), json.end()));
}

TEST(SuggestionQualityMetricsStoreTest, ShownRevokesTheResultsSuppression) {
    platform::InMemoryDefaults defaults;
    platform::ManualClock clock;
    SuggestionQualityMetricsStore store(defaults, clock);
    int published = 0;
    auto subscription = store.counters().subscribe([&](const Counters&) { ++published; }, false);

    store.recordGenerated();
    store.recordSuppressed("lowConfidence");
    store.recordShown(std::string("lowConfidence"));
    EXPECT_EQ(store.counters()->generated, 1);
    EXPECT_EQ(store.counters()->shown, 1);
    EXPECT_TRUE(store.counters()->suppressedByReason.empty());
    EXPECT_EQ(published, 3);

    store.recordSuppressed("lowConfidence");
    store.recordSuppressed("discardedStaleContext");
    store.recordSuppressed("lowConfidence");
    store.recordShown(std::string("neverRecorded"));
    store.recordShown(std::nullopt);
    store.recordShown(std::string("lowConfidence"));
    store.recordAccepted();
    Counters expected = store.counters().get();
    EXPECT_EQ(expected.suppressedByReason, (std::map<std::string, std::int64_t>{{"discardedStaleContext", 1},
                                                                                 {"lowConfidence", 1}}));
    EXPECT_EQ(expected.shown, 4);
    EXPECT_EQ(expected.acceptedSuggestions, 1);
    EXPECT_EQ(expected.totalSuppressed(), 2);
    EXPECT_EQ(expected.firstRecordedAt, clock.wallNow());

    auto json = stored(defaults);
    EXPECT_EQ(json["shown"], 4);
    EXPECT_EQ(json["suppressedByReason"]["lowConfidence"], 1);
    // 2026-01-01T00:00:00Z in seconds since 2001-01-01.
    EXPECT_DOUBLE_EQ(json["firstRecordedAt"].get<double>(), 788918400.0);

    // A new store reads the same counters back.
    SuggestionQualityMetricsStore reloaded(defaults, clock);
    EXPECT_EQ(reloaded.counters().get(), expected);
}

TEST(SuggestionQualityMetricsStoreTest, FirstDateStaysAndResetStartsOver) {
    platform::InMemoryDefaults defaults;
    platform::ManualClock clock;
    SuggestionQualityMetricsStore store(defaults, clock);
    store.recordGenerated();
    auto first = store.counters()->firstRecordedAt;
    clock.advance(std::chrono::hours(1));
    store.recordGenerated();
    EXPECT_EQ(store.counters()->firstRecordedAt, first);
    store.reset();
    EXPECT_EQ(store.counters().get(), Counters{});
    EXPECT_FALSE(defaults.contains(SuggestionQualityMetricsStore::kDefaultsKey));
    store.recordAccepted();
    EXPECT_EQ(store.counters()->firstRecordedAt, clock.wallNow());
}

TEST(SuggestionQualityMetricsStoreTest, StoredForms) {
    struct Case {
        std::string_view json;
        bool loads;
        std::int64_t shown;
        bool hasDate;
    };
    for (const auto& c : {
             Case{R"({"generated":1,"shown":2,"acceptedSuggestions":3,"suppressedByReason":{"a":1}})", true, 2, false},
             Case{R"({"generated":1,"shown":2,"acceptedSuggestions":3,"suppressedByReason":{},"firstRecordedAt":null})",
                  true, 2, false},
             Case{R"({"generated":1,"shown":5,"acceptedSuggestions":3,"suppressedByReason":{},"firstRecordedAt":10.5})",
                  true, 5, true},
             Case{R"({"generated":1,"acceptedSuggestions":3,"suppressedByReason":{}})", false, 0, false},
             Case{R"({"generated":1,"shown":"2","acceptedSuggestions":3,"suppressedByReason":{}})", false, 0, false},
             Case{R"({"generated":1,"shown":2,"acceptedSuggestions":3})", false, 0, false},
             Case{R"([1,2])", false, 0, false},
             Case{"not json", false, 0, false},
         }) {
        platform::InMemoryDefaults defaults;
        storeJson(defaults, c.json);
        platform::ManualClock clock;
        SuggestionQualityMetricsStore store(defaults, clock);
        if (c.loads) {
            EXPECT_EQ(store.counters()->shown, c.shown) << c.json;
            EXPECT_EQ(store.counters()->firstRecordedAt.has_value(), c.hasDate) << c.json;
        } else {
            EXPECT_EQ(store.counters().get(), Counters{}) << c.json;
            // The unreadable value stays until the next change.
            EXPECT_TRUE(defaults.contains(SuggestionQualityMetricsStore::kDefaultsKey));
        }
    }
}

TEST(SuggestionQualityMetricsStoreTest, AReasonThatCannotBeEncodedKeepsTheStoredValue) {
    platform::InMemoryDefaults defaults;
    platform::ManualClock clock;
    SuggestionQualityMetricsStore store(defaults, clock);
    store.recordGenerated();
    auto before = defaults.data(SuggestionQualityMetricsStore::kDefaultsKey);
    store.recordSuppressed("bad\xff");
    EXPECT_EQ(store.counters()->suppressedByReason.at("bad\xff"), 1);
    EXPECT_EQ(defaults.data(SuggestionQualityMetricsStore::kDefaultsKey), before);
}

TEST(SuggestionQualityMetricsStoreTest, AcceptedShownSuggestionsNeverExceedShown) {
    platform::InMemoryDefaults defaults;
    platform::ManualClock clock;
    SuggestionQualityMetricsStore store(defaults, clock);
    store.recordAccepted();  // a suggestion shown before launch
    store.recordShown(std::nullopt);
    store.recordAccepted();  // three insertions from one shown suggestion
    store.recordAccepted();
    store.recordAccepted();
    store.recordShown(std::nullopt);
    store.recordShown(std::nullopt);
    store.recordAccepted();
    EXPECT_EQ(store.counters()->acceptedSuggestions, 5);
    EXPECT_EQ(store.counters()->acceptedShownSuggestions, 2);
    EXPECT_EQ(stored(defaults)["acceptedShownSuggestions"], 2);
    EXPECT_EQ(SuggestionQualityMetricsStore(defaults, clock).counters().get(), store.counters().get());

    store.reset();
    store.recordAccepted();  // the suggestion shown before the reset
    EXPECT_EQ(store.counters()->acceptedShownSuggestions, 0);
}

TEST(SuggestionQualityMetricsStoreTest, FiguresStoredBeforeTheAcceptedShownCountStayReadable) {
    struct Case {
        const char* json;
        std::int64_t acceptedShown;
    };
    const Case cases[] = {
        {R"({"generated":9,"shown":4,"acceptedSuggestions":3,"suppressedByReason":{}})", 3},
        {R"({"generated":9,"shown":4,"acceptedSuggestions":11,"suppressedByReason":{}})", 4},
        {R"({"generated":9,"shown":4,"acceptedSuggestions":11,"acceptedShownSuggestions":2,"suppressedByReason":{}})", 2},
        {R"({"generated":9,"shown":4,"acceptedSuggestions":1,"acceptedShownSuggestions":7,"suppressedByReason":{}})", 4},
    };
    for (const auto& c : cases) {
        platform::InMemoryDefaults defaults;
        platform::ManualClock clock;
        storeJson(defaults, c.json);
        SuggestionQualityMetricsStore store(defaults, clock);
        EXPECT_EQ(store.counters()->shown, 4) << c.json;
        EXPECT_EQ(store.counters()->acceptedShownSuggestions, c.acceptedShown) << c.json;
    }
}

}  // namespace
}  // namespace dravel

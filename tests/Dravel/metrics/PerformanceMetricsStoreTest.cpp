#include "Dravel/metrics/PerformanceMetricsStore.h"

#include "Dravel/metrics/SuggestionMetricsInterfaces.h"
#include "Platform/defaults/InMemoryDefaults.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace dravel {
namespace {

platform::WallTime at(double secondsSince2001) {
    return platform::WallTime(std::chrono::duration_cast<platform::WallTime::duration>(
        std::chrono::duration<double>(978307200.0 + secondsSince2001)));
}

nlohmann::json storedEntries(const platform::UserDefaults& defaults) {
    auto data = defaults.data(PerformanceMetricsStore::kDefaultsKey);
    if (!data) return nullptr;
    return nlohmann::json::parse(data->begin(), data->end());
}

TEST(PerformanceMetricsStoreTest, KeepsTheNewestHundredAndWritesThrough) {
    platform::InMemoryDefaults defaults;
    PerformanceMetricsStore store(defaults);
    for (int i = 0; i < 101; ++i) store.record("Llama", i, at(i));
    ASSERT_EQ(store.entries()->size(), 100u);
    EXPECT_EQ(store.entries()->front().latencyMs, 1);
    EXPECT_EQ(store.entries()->back().latencyMs, 100);
    auto json = storedEntries(defaults);
    ASSERT_EQ(json.size(), 100u);
    EXPECT_EQ(json[99]["modelName"], "Llama");
    EXPECT_EQ(json[99]["latencyMs"], 100);
    EXPECT_DOUBLE_EQ(json[99]["timestamp"].get<double>(), 100.0);
    auto id = json[99]["id"].get<std::string>();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id, store.entries()->back().id.uuidString());

    PerformanceMetricsStore reloaded(defaults);
    EXPECT_EQ(reloaded.entries().get(), store.entries().get());
}

TEST(PerformanceMetricsStoreTest, LoadsTheLastHundredWithoutRewriting) {
    platform::InMemoryDefaults defaults;
    auto array = nlohmann::json::array();
    for (int i = 0; i < 150; ++i)
        array.push_back({{"id", platform::Uuid::random().uuidString()},
                         {"timestamp", 1.5 * i},
                         {"modelName", "m"},
                         {"latencyMs", i}});
    auto text = array.dump();
    defaults.setData(PerformanceMetricsStore::kDefaultsKey, platform::DefaultsData(text.begin(), text.end()));
    PerformanceMetricsStore store(defaults);
    ASSERT_EQ(store.entries()->size(), 100u);
    EXPECT_EQ(store.entries()->front().latencyMs, 50);
    EXPECT_EQ(storedEntries(defaults).size(), 150u);
}

TEST(PerformanceMetricsStoreTest, UnreadableStoredDataLoadsEmpty) {
    for (std::string_view text : {R"({"a":1})", R"([{"id":"x","timestamp":1,"modelName":"m","latencyMs":1}])",
                                  R"([{"timestamp":1,"modelName":"m","latencyMs":1}])", "garbage"}) {
        platform::InMemoryDefaults defaults;
        defaults.setData(PerformanceMetricsStore::kDefaultsKey, platform::DefaultsData(text.begin(), text.end()));
        EXPECT_TRUE(PerformanceMetricsStore(defaults).entries()->empty()) << text;
    }
}

TEST(PerformanceMetricsStoreTest, ClearRemovesTheKeyOnlyWhenThereIsSomething) {
    platform::InMemoryDefaults defaults;
    defaults.setString(PerformanceMetricsStore::kDefaultsKey, "not data");
    PerformanceMetricsStore store(defaults);
    store.clear();
    EXPECT_TRUE(defaults.contains(PerformanceMetricsStore::kDefaultsKey));
    store.record("Apple Intelligence", 13, at(0));
    store.clear();
    EXPECT_TRUE(store.entries()->empty());
    EXPECT_FALSE(defaults.contains(PerformanceMetricsStore::kDefaultsKey));
}

TEST(PerformanceMetricsStoreTest, AnEntryThatCannotBeEncodedIsKeptInMemoryAndLogged) {
    platform::InMemoryDefaults defaults;
    auto log = std::make_shared<platform::CapturingLogHandler>();
    PerformanceMetricsStore store(defaults, platform::Logger("com.dravel.app", log));
    store.record("ok", 1, at(0));
    store.record("bad\xff", 2, at(1));
    EXPECT_EQ(store.entries()->size(), 2u);
    EXPECT_EQ(storedEntries(defaults).size(), 1u);
    ASSERT_EQ(log->records().size(), 1u);
    EXPECT_TRUE(log->records()[0].message.starts_with("Failed to persist performance metrics: "));
}

TEST(SuggestionPresentationTimingTest, MeasuresTheFirstPresentationForTheSameField) {
    FocusedInputIdentity field{"field-1", 4};
    FocusedInputIdentity other{"field-1", 5};
    SuggestionPresentationTiming timing;
    timing.markInput(field, "textMutation", 100.0);
    auto answer = timing.complete(field, 100.18);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->first, "textMutation");
    EXPECT_NEAR(answer->second, 180.0, 1e-6);
    EXPECT_FALSE(timing.complete(field, 100.5));

    timing.markInput(field, "acceptance", 10);
    EXPECT_FALSE(timing.complete(other, 11));
    EXPECT_FALSE(timing.complete(field, 11));

    timing.markInput(field, "acceptance", 10);
    EXPECT_FALSE(timing.complete(field, 9));
    EXPECT_FALSE(timing.pending);

    timing.markInput(field, "acceptance", 10);
    timing.markInput(field, "shortcutMutation", 12);
    EXPECT_NEAR(timing.complete(field, 12.5)->second, 500.0, 1e-6);

    timing.markInput(field, "acceptance", 10);
    timing.markInput(field, "acceptance", std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(timing.pending);
    timing.markInput(field, "acceptance", 10);
    EXPECT_FALSE(timing.complete(field, std::numeric_limits<double>::infinity()));
}

}  // namespace
}  // namespace dravel

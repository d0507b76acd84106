#include "Dravel/writing/emoji/EmojiUsageStore.h"

#include "Platform/defaults/InMemoryDefaults.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using Json = nlohmann::json;

// A defaults store that counts the writes.
class CountingDefaults final : public platform::InMemoryDefaults {
public:
    void set(std::string_view key, platform::DefaultsValue value) override {
        ++writes;
        InMemoryDefaults::set(key, std::move(value));
    }
    int writes = 0;
};

std::optional<Json> stored(const platform::UserDefaults& defaults) {
    auto data = defaults.data(EmojiUsageStore::defaultsKey);
    if (!data) return std::nullopt;
    return Json::parse(data->begin(), data->end());
}

void storeRaw(platform::UserDefaults& defaults, const std::string& json) {
    defaults.setData(EmojiUsageStore::defaultsKey, platform::DefaultsData(json.begin(), json.end()));
}

TEST(EmojiUsageStoreTest, RecordsNormalisedAliasesMostRecentFirst) {
    CountingDefaults defaults;
    EmojiUsageStore store(defaults);
    store.recordUse(" Smile\t");
    store.recordUse("joy");
    store.recordUse("smile");
    for (std::string_view ignored : {"", "   ", "\t"}) store.recordUse(ignored);
    EXPECT_EQ(defaults.writes, 3);
    auto snapshot = store.snapshot();
    EXPECT_EQ(snapshot.recentAliases, (std::vector<std::string>{"smile", "joy"}));
    EXPECT_EQ(snapshot.frequency, (decltype(snapshot.frequency){{"smile", 2}, {"joy", 1}}));
    EXPECT_EQ(*stored(defaults), Json::parse(R"({"recents":["smile","joy"],"frequency":{"smile":2,"joy":1}})"));

    // A second store reads the same history back.
    EmojiUsageStore reloaded(defaults);
    EXPECT_EQ(reloaded.snapshot(), snapshot);
}

TEST(EmojiUsageStoreTest, KeepsFiftyRecentsAndPrunesCountsToTwoHundred) {
    platform::InMemoryDefaults defaults;
    EmojiUsageStore store(defaults);
    for (int i = 0; i < 51; ++i) store.recordUse("a" + std::to_string(i));
    auto snapshot = store.snapshot();
    ASSERT_EQ(snapshot.recentAliases.size(), 50u);
    EXPECT_EQ(snapshot.recentAliases.front(), "a50");
    EXPECT_EQ(snapshot.recentAliases.back(), "a1");
    EXPECT_EQ(snapshot.frequency.at("a0"), 1);  // dropped from the recents, still counted

    // 300 distinct aliases, the first 150 of them used three times: the
    // 301st shrinks the map to the 50 recent ones and the 150 most used.
    platform::InMemoryDefaults pruneDefaults;
    EmojiUsageStore pruned(pruneDefaults);
    for (int i = 0; i < 300; ++i)
        for (int use = 0; use < (i < 150 ? 3 : 1); ++use) pruned.recordUse("b" + std::to_string(i));
    EXPECT_EQ(pruned.snapshot().frequency.size(), 300u);
    pruned.recordUse("new");
    auto counts = pruned.snapshot().frequency;
    EXPECT_EQ(counts.size(), 200u);
    for (const auto& recent : pruned.snapshot().recentAliases) EXPECT_TRUE(counts.contains(recent)) << recent;
    for (int i = 0; i < 150; ++i) EXPECT_EQ(counts.at("b" + std::to_string(i)), 3);
    EXPECT_EQ(stored(pruneDefaults)->at("frequency").size(), 200u);
}

TEST(EmojiUsageStoreTest, LoadsTheStoredValueAsItIsAndIgnoresBrokenOnes) {
    struct Case {
        std::string json;
        std::size_t recents;
    };
    Json eighty = Json::array();
    for (int i = 0; i < 80; ++i) eighty.push_back("r" + std::to_string(i));
    const Case cases[] = {
        {Json{{"recents", eighty}, {"frequency", Json::object()}, {"extra", 1}}.dump(), 80},
        {R"({"recents":["a"]})", 0},
        {R"({"frequency":{"a":1}})", 0},
        {R"({"recents":["a"],"frequency":{"a":"one"}})", 0},
        {R"({"recents":["a"],"frequency":{"a":1.5}})", 0},
        {R"({"recents":[1],"frequency":{}})", 0},
        {"not json", 0},
    };
    for (const auto& c : cases) {
        platform::InMemoryDefaults defaults;
        storeRaw(defaults, c.json);
        EmojiUsageStore store(defaults);
        EXPECT_EQ(store.snapshot().recentAliases.size(), c.recents) << c.json;
        EXPECT_EQ(*defaults.data(EmojiUsageStore::defaultsKey),
                  platform::DefaultsData(c.json.begin(), c.json.end()));  // nothing written at load
        store.recordUse("x");
        auto value = *stored(defaults);
        EXPECT_TRUE(value.contains("recents") && value.contains("frequency")) << c.json;
        EXPECT_EQ(value["recents"].size(), std::min<std::size_t>(c.recents + 1, 50));
    }
}

TEST(EmojiUsageStoreTest, ClearingRemovesTheStoredValue) {
    platform::InMemoryDefaults defaults;
    EmojiUsageStore store(defaults);
    store.recordUse("smile");
    store.clearHistory();
    EXPECT_EQ(store.snapshot(), EmojiUsageSnapshot{});
    EXPECT_FALSE(defaults.contains(EmojiUsageStore::defaultsKey));
    EXPECT_EQ(EmojiUsageStore(defaults).snapshot(), EmojiUsageSnapshot{});
}

TEST(EmojiUsageStoreTest, AnAliasThatCannotBeEncodedLeavesTheStoredValue) {
    platform::InMemoryDefaults defaults;
    EmojiUsageStore store(defaults);
    store.recordUse("smile");
    auto before = defaults.data(EmojiUsageStore::defaultsKey);
    store.recordUse("\xff\xfe");
    EXPECT_EQ(defaults.data(EmojiUsageStore::defaultsKey), before);
    EXPECT_EQ(store.snapshot().recentAliases.size(), 2u);
}

TEST(EmojiUsageSnapshotTest, FavouritesAreUsedTwiceOrRecent) {
    struct Case {
        EmojiUsageSnapshot snapshot;
        bool favorite;
    };
    const Case cases[] = {
        {{{}, {{"smile", 1}}}, false},
        {{{}, {{"smile", 2}}}, true},
        {{{"smile"}, {{"smile", 1}}}, true},
        {{{"joy"}, {}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.snapshot.isFavorite("smile"), c.favorite);
        EXPECT_EQ(c.snapshot.isFavorite("SMILE"), c.favorite);
    }
}

}  // namespace
}  // namespace dravel

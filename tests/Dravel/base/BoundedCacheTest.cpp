#include "Dravel/base/BoundedCache.h"
#include "Dravel/base/BoundedLoadCache.h"

#include <gtest/gtest.h>

#include <string>

namespace dravel {
namespace {

using StringCache = BoundedCache<std::string, int>;
using LoadCache = BoundedLoadCache<std::string, int>;
using Kind = LoadCache::Lookup::Kind;

TEST(BoundedCacheTest, EvictsTheKeyInsertedFirst) {
    StringCache cache(2);
    cache.insert(1, "a");
    cache.insert(2, "b");
    cache.insert(3, "c");
    EXPECT_EQ(cache.value("a"), nullptr);
    ASSERT_NE(cache.value("b"), nullptr);
    EXPECT_EQ(*cache.value("b"), 2);
    EXPECT_EQ(*cache.value("c"), 3);
    EXPECT_EQ(cache.count(), 2u);
}

TEST(BoundedCacheTest, ReinsertingReplacesTheValueWithoutMakingTheKeyYounger) {
    StringCache cache(2);
    cache.insert(1, "a");
    cache.insert(2, "b");
    cache.insert(10, "a");
    EXPECT_EQ(*cache.value("a"), 10);
    cache.insert(3, "c");
    EXPECT_EQ(cache.value("a"), nullptr);
    EXPECT_EQ(*cache.value("b"), 2);
    EXPECT_EQ(*cache.value("c"), 3);
    EXPECT_EQ(cache.insertionOrder(), (std::deque<std::string>{"b", "c"}));
}

TEST(BoundedCacheTest, ReadingDoesNotProtectAKeyFromEviction) {
    StringCache cache(2);
    cache.insert(1, "a");
    cache.insert(2, "b");
    for (int i = 0; i < 3; ++i) ASSERT_NE(cache.value("a"), nullptr);
    cache.insert(3, "c");
    EXPECT_EQ(cache.value("a"), nullptr);
}

TEST(BoundedCacheTest, ALimitOfZeroOrLessKeepsOneKey) {
    for (std::int64_t limit : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-1000}}) {
        SCOPED_TRACE(limit);
        StringCache cache(limit);
        EXPECT_EQ(cache.limit(), 1);
        for (int i = 0; i < 100; ++i) cache.insert(i, std::to_string(i));
        EXPECT_EQ(cache.count(), 1u);
        EXPECT_EQ(cache.insertionOrder().size(), 1u);
        ASSERT_NE(cache.value("99"), nullptr);
        EXPECT_EQ(*cache.value("99"), 99);
    }
}

TEST(BoundedLoadCacheTest, ALimitBelowOneBehavesAsOne) {
    for (std::int64_t limit : {std::int64_t{0}, std::int64_t{-5}}) {
        SCOPED_TRACE(limit);
        LoadCache cache(limit);
        EXPECT_EQ(cache.limit(), 1);
        EXPECT_EQ(cache.lookup("a").kind, Kind::startLoad);
        cache.completeLoad(1, "a");
        EXPECT_EQ(cache.lookup("b").kind, Kind::startLoad);
        cache.completeLoad(2, "b");
        EXPECT_EQ(cache.lookup("a").kind, Kind::startLoad);
        auto b = cache.lookup("b");
        EXPECT_EQ(b.kind, Kind::ready);
        EXPECT_EQ(b.value, 2);
    }
}

TEST(BoundedLoadCacheTest, OnlyTheFirstLookupStartsALoadUntilItIsAbandoned) {
    LoadCache cache(2);
    EXPECT_EQ(cache.lookup("a").kind, Kind::startLoad);
    EXPECT_EQ(cache.lookup("a").kind, Kind::loading);
    EXPECT_EQ(cache.lookup("a").kind, Kind::loading);
    cache.abandonLoad("a");
    EXPECT_EQ(cache.lookup("a").kind, Kind::startLoad);
    cache.completeLoad(7, "a");
    auto ready = cache.lookup("a");
    EXPECT_EQ(ready.kind, Kind::ready);
    EXPECT_EQ(ready.value, 7);
}

TEST(BoundedLoadCacheTest, EvictsTheLeastRecentlyUsedValue) {
    LoadCache cache(2);
    (void)cache.lookup("a");
    cache.completeLoad(1, "a");
    (void)cache.lookup("b");
    cache.completeLoad(2, "b");
    EXPECT_EQ(cache.lookup("a").kind, Kind::ready);
    (void)cache.lookup("c");
    cache.completeLoad(3, "c");
    EXPECT_TRUE(cache.isReady("a"));
    EXPECT_FALSE(cache.isReady("b"));
    EXPECT_TRUE(cache.isReady("c"));
    EXPECT_EQ(cache.lookup("b").kind, Kind::startLoad);
}

TEST(BoundedLoadCacheTest, LoadsUnderWayAreNeitherCountedNorEvicted) {
    LoadCache cache(1);
    EXPECT_EQ(cache.lookup("slow").kind, Kind::startLoad);
    (void)cache.lookup("a");
    cache.completeLoad(1, "a");
    (void)cache.lookup("b");
    cache.completeLoad(2, "b");
    EXPECT_TRUE(cache.isLoading("slow"));
    EXPECT_FALSE(cache.isReady("a"));
    EXPECT_TRUE(cache.isReady("b"));
    cache.completeLoad(3, "slow");
    EXPECT_TRUE(cache.isReady("slow"));
    EXPECT_FALSE(cache.isReady("b"));
}

TEST(BoundedLoadCacheTest, AbandoningAReadyKeyKeepsItsValue) {
    LoadCache cache(2);
    (void)cache.lookup("a");
    cache.completeLoad(5, "a");
    cache.abandonLoad("a");
    auto lookup = cache.lookup("a");
    EXPECT_EQ(lookup.kind, Kind::ready);
    EXPECT_EQ(lookup.value, 5);
}

TEST(BoundedLoadCacheTest, CompletingWithoutALookupStoresTheValue) {
    LoadCache cache(2);
    cache.completeLoad(9, "x");
    EXPECT_EQ(cache.lookup("x").value, 9);
    EXPECT_EQ(cache.accessSequence(), 2u);
}

}  // namespace
}  // namespace dravel

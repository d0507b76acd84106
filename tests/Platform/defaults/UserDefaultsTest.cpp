#include "Platform/defaults/InMemoryDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace dravel::platform;

namespace {

struct CoercionCase {
    const char* name;
    DefaultsValue stored;
    bool asBool;
    std::int64_t asInteger;
    double asDouble;
    std::optional<std::string> asString;
};

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(UserDefaultsTest, ScalarGettersCoerceAsThePlatformDoes) {
    const std::vector<CoercionCase> cases = {
        {"true", true, true, 1, 1.0, "1"},
        {"false", false, false, 0, 0.0, "0"},
        {"zero", 0, false, 0, 0.0, "0"},
        {"integer", 42, true, 42, 42.0, "42"},
        {"negative", -3, true, -3, -3.0, "-3"},
        {"unsigned beyond int64", std::uint64_t{18446744073709551615u}, true, kMax, 18446744073709551615.0,
         "18446744073709551615"},
        {"double", 2.75, true, 2, 2.75, "2.75"},
        {"negative double truncates", -2.75, true, -2, -2.75, "-2.75"},
        {"small double", 0.25, true, 0, 0.25, "0.25"},
        {"huge double clamps", 1e30, true, kMax, 1e30, "1e+30"},
        {"huge negative double clamps", -1e30, true, kMin, -1e30, "-1e+30"},
        {"nan", std::nan(""), true, 0, std::nan(""), "nan"},
        {"YES", "YES", true, 0, 0.0, "YES"},
        {"yes any case", "yEs", true, 0, 0.0, "yEs"},
        {"true text", "TRUE", true, 0, 0.0, "TRUE"},
        {"NO", "NO", false, 0, 0.0, "NO"},
        {"false text", "false", false, 0, 0.0, "false"},
        {"one text", "1", true, 1, 1.0, "1"},
        {"zero text", "0", false, 0, 0.0, "0"},
        {"padded number text", "  42abc", true, 42, 42.0, "  42abc"},
        {"signed text", "+7", true, 7, 7.0, "+7"},
        {"negative text", "-12", true, -12, -12.0, "-12"},
        {"decimal text", "3.9", true, 3, 3.9, "3.9"},
        {"exponent text", "2.5e3x", true, 2, 2500.0, "2.5e3x"},
        {"word", "tomato", false, 0, 0.0, "tomato"},
        {"empty text", "", false, 0, 0.0, ""},
        {"overlong integer text", "99999999999999999999", true, kMax, 1e20, "99999999999999999999"},
        {"overlong negative text", "-99999999999999999999", true, kMin, -1e20, "-99999999999999999999"},
        {"array", DefaultsValue::array({1, 2}), false, 0, 0.0, std::nullopt},
        {"dictionary", DefaultsValue{{"a", 1}}, false, 0, 0.0, std::nullopt},
        {"data", DefaultsValue::binary({1, 2, 3}), false, 0, 0.0, std::nullopt},
    };
    for (const auto& c : cases) {
        InMemoryDefaults defaults;
        defaults.set("k", c.stored);
        EXPECT_EQ(defaults.boolValue("k"), c.asBool) << c.name;
        EXPECT_EQ(defaults.integer("k"), c.asInteger) << c.name;
        if (std::isnan(c.asDouble)) {
            EXPECT_TRUE(std::isnan(defaults.doubleValue("k"))) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(defaults.doubleValue("k"), c.asDouble) << c.name;
        }
        EXPECT_EQ(defaults.string("k"), c.asString) << c.name;
    }
}

TEST(UserDefaultsTest, AbsentKeysReadAsZeroOrNothing) {
    InMemoryDefaults defaults;
    EXPECT_FALSE(defaults.contains("missing"));
    EXPECT_FALSE(defaults.boolValue("missing"));
    EXPECT_EQ(defaults.integer("missing"), 0);
    EXPECT_EQ(defaults.doubleValue("missing"), 0.0);
    EXPECT_EQ(defaults.string("missing"), std::nullopt);
    EXPECT_EQ(defaults.data("missing"), std::nullopt);
    EXPECT_EQ(defaults.array("missing"), std::nullopt);
    EXPECT_EQ(defaults.dictionary("missing"), std::nullopt);
    EXPECT_EQ(defaults.stringArray("missing"), std::nullopt);
    EXPECT_EQ(defaults.object("missing"), std::nullopt);
}

TEST(UserDefaultsTest, CompoundGettersAnswerOnlyTheirOwnKind) {
    InMemoryDefaults defaults;
    defaults.set("strings", DefaultsValue::array({"a", "b"}));
    defaults.set("mixed", DefaultsValue::array({"a", 1}));
    defaults.set("dict", DefaultsValue{{"x", "y"}});
    defaults.setData("data", {0, 255, 7});
    defaults.setString("text", "abc");

    EXPECT_EQ(defaults.stringArray("strings"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(defaults.stringArray("mixed"), std::nullopt);
    EXPECT_EQ(defaults.array("mixed")->size(), 2u);
    EXPECT_EQ(defaults.array("dict"), std::nullopt);
    EXPECT_EQ(defaults.dictionary("dict"), (DefaultsValue{{"x", "y"}}));
    EXPECT_EQ(defaults.dictionary("data"), std::nullopt);
    EXPECT_EQ(defaults.data("data"), (DefaultsData{0, 255, 7}));
    EXPECT_EQ(defaults.data("text"), std::nullopt);
    EXPECT_EQ(defaults.array("text"), std::nullopt);
    EXPECT_EQ(defaults.stringArray("text"), std::nullopt);
    EXPECT_EQ(defaults.stringArray("empty"), std::nullopt);
    defaults.set("empty", DefaultsValue::array());
    EXPECT_EQ(defaults.stringArray("empty"), std::vector<std::string>{});
}

TEST(UserDefaultsTest, ChangesAreNotifiedAfterTheValueIsStored) {
    InMemoryDefaults defaults;
    std::vector<std::pair<std::string, std::int64_t>> seen;
    auto subscription = defaults.changes().subscribe([&](const std::string& key) {
        seen.emplace_back(key, defaults.integer(key));
    });
    defaults.setInteger("a", 5);
    defaults.setInteger("a", 5);  // an equal value is still a change
    defaults.remove("a");
    defaults.remove("a");  // nothing to remove: no change
    defaults.set("b", nullptr);  // null removes: b was absent, no change
    defaults.setBool("c", true);
    defaults.set("c", nullptr);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::int64_t>>{
                        {"a", 5}, {"a", 5}, {"a", 0}, {"c", 1}, {"c", 0}}));
    EXPECT_TRUE(defaults.keys().empty());
}

TEST(UserDefaultsTest, ASubscriberThatChangesTheStoreIsQueued) {
    InMemoryDefaults defaults;
    std::vector<std::string> seen;
    auto subscription = defaults.changes().subscribe([&](const std::string& key) {
        seen.push_back(key);
        if (key == "first") defaults.setString("second", "x");
    });
    defaults.setString("first", "y");
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
}

}  // namespace

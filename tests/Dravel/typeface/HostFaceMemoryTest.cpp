#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "Dravel/typeface/HostFaceMemory.h"

namespace dravel {
namespace {

using Key = HostFaceMemory::Key;
using Face = HostFaceMemory::Face;
using json = nlohmann::json;

Key key(const std::string& host, std::int64_t reported = 52) { return Key{host, reported, -1, 100}; }

std::vector<std::uint8_t> bytes(const json& value) {
    const std::string text = value.dump();
    return {text.begin(), text.end()};
}

json record(const std::string& host, std::optional<json> face = std::nullopt, std::optional<json> pitch = std::nullopt,
            std::int64_t multiplier = 100) {
    json r{{"key", {{"host", host}, {"reportedSize", 52}, {"caretHeight", -1}, {"sizeMultiplier", multiplier}}}};
    if (face) r["face"] = *face;
    if (pitch) r["pitch"] = *pitch;
    return r;
}

json face13() { return json{{"fontName", "ArialMT"}, {"pointSize", 13.0}}; }

struct KeyCase {
    const char* name;
    std::optional<std::string> bundle;
    std::optional<std::string> url;
    bool browser;
    std::optional<double> reported;
    double caretHeight;
    double multiplier;
    std::optional<Key> expected;
};

class HostFaceMemoryKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(HostFaceMemoryKeyTest, FormsKey) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(Key::make(c.bundle, c.url, c.browser, c.reported, c.caretHeight, c.multiplier), c.expected) << c.name;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, HostFaceMemoryKeyTest,
    ::testing::Values(
        KeyCase{"reported", "com.a", std::nullopt, false, 13.0, 17, 1.0, Key{"com.a", 52, -1, 100}},
        KeyCase{"caret bucket", "com.a", std::nullopt, false, std::nullopt, 17, 1.0, Key{"com.a", -1, 9, 100}},
        KeyCase{"half rounds away", "com.a", std::nullopt, false, 13.125, 17, 0.525, Key{"com.a", 53, -1, 53}},
        KeyCase{"multiplier percent", "com.a", std::nullopt, false, 13.0, 17, 0.85, Key{"com.a", 52, -1, 85}},
        KeyCase{"no bundle", std::nullopt, std::nullopt, false, 13.0, 17, 1.0, std::nullopt},
        KeyCase{"empty bundle", "", std::nullopt, false, 13.0, 17, 1.0, std::nullopt},
        KeyCase{"zero caret", "com.a", std::nullopt, false, 13.0, 0, 1.0, std::nullopt},
        KeyCase{"nan caret", "com.a", std::nullopt, false, 13.0, kNaN, 1.0, std::nullopt},
        KeyCase{"infinite size", "com.a", std::nullopt, false, kInf, 17, 1.0, std::nullopt},
        KeyCase{"huge multiplier", "com.a", std::nullopt, false, 13.0, 17, 1e30, std::nullopt},
        KeyCase{"browser site", "com.apple.Safari", "https://docs.example.com/a?b#c", true, 13.0, 17, 1.0,
                Key{"com.apple.Safari|docs.example.com", 52, -1, 100}},
        KeyCase{"browser port", "com.apple.Safari", "http://user@localhost:8080/x", true, 13.0, 17, 1.0,
                Key{"com.apple.Safari|localhost:8080", 52, -1, 100}},
        KeyCase{"browser without page", "com.apple.Safari", std::nullopt, true, 13.0, 17, 1.0, std::nullopt},
        KeyCase{"browser page without host", "com.apple.Safari", "about:blank", true, 13.0, 17, 1.0, std::nullopt},
        KeyCase{"browser page not a url", "com.apple.Safari", "not a url", true, 13.0, 17, 1.0, std::nullopt},
        KeyCase{"non-browser ignores page", "com.a", "https://x.org", false, 13.0, 17, 1.0,
                Key{"com.a", 52, -1, 100}}));

TEST(HostFaceMemoryTest, RememberFaceKeepsPitchAndPlaceAndReportsChangesOnly) {
    HostFaceMemory memory;
    EXPECT_TRUE(memory.rememberPitch(16, key("a")));
    EXPECT_TRUE(memory.rememberFace(Face{"ArialMT", 13, std::nullopt}, key("b")));
    EXPECT_TRUE(memory.rememberFace(Face{"ArialMT", 13, true}, key("a")));
    EXPECT_EQ(memory.entry(key("a")), (HostFaceMemory::Entry{Face{"ArialMT", 13, true}, 16.0}));
    EXPECT_EQ(memory.entries().insertionOrder().front(), key("a"));
    EXPECT_FALSE(memory.rememberFace(Face{"ArialMT", 13, true}, key("a")));
    EXPECT_TRUE(memory.rememberFace(Face{"ArialMT", 13, std::nullopt}, key("a")));  // absent differs from true
    EXPECT_FALSE(memory.rememberPitch(16, key("a")));
}

TEST(HostFaceMemoryTest, ImplausiblePitchesAreNeverRemembered) {
    for (double pitch : {0.0, -3.0, kInf, kNaN}) {
        HostFaceMemory memory;
        EXPECT_FALSE(memory.rememberPitch(pitch, key("a"))) << pitch;
        EXPECT_FALSE(memory.entry(key("a")).has_value());
    }
}

TEST(HostFaceMemoryTest, RoundTripsAndLeavesOutBrowserSites) {
    HostFaceMemory memory;
    memory.rememberFace(Face{"ArialMT", 15.6, true}, key("com.a"));
    memory.rememberPitch(18, key("com.a"));
    memory.rememberFace(Face{"Georgia", 12, std::nullopt}, key("com.apple.Safari|x.org"));
    memory.rememberPitch(20, key("com.b"));
    const auto data = memory.encoded();
    ASSERT_TRUE(data);
    const json stored = json::parse(data->begin(), data->end());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at(0).at("face").at("advanceMeasured"), true);
    EXPECT_EQ(stored.at(0).at("key").at("host"), "com.a");
    EXPECT_FALSE(stored[1].contains("face"));

    const HostFaceMemory loaded = HostFaceMemory::decoded(data);
    EXPECT_EQ(loaded.entry(key("com.a")), memory.entry(key("com.a")));
    EXPECT_EQ(loaded.entry(key("com.b")), memory.entry(key("com.b")));
    EXPECT_FALSE(loaded.entry(key("com.apple.Safari|x.org")).has_value());
    EXPECT_EQ(loaded.entries().insertionOrder(), (std::deque<Key>{key("com.a"), key("com.b")}));
}

TEST(HostFaceMemoryTest, LoadKeepsTheLast48RecordsAndEvictsByFirstInsertion) {
    json array = json::array();
    for (int i = 1; i <= 50; ++i) array.push_back(record("host" + std::to_string(i), face13()));
    HostFaceMemory memory = HostFaceMemory::decoded(bytes(array));
    EXPECT_EQ(memory.entries().count(), 48u);
    EXPECT_FALSE(memory.entry(key("host2")).has_value());
    EXPECT_TRUE(memory.entry(key("host3")).has_value());
    memory.rememberFace(Face{"ArialMT", 13, std::nullopt}, key("host3"));  // update does not refresh
    memory.rememberPitch(16, key("new"));
    EXPECT_FALSE(memory.entry(key("host3")).has_value());
    EXPECT_TRUE(memory.entry(key("host4")).has_value());
}

TEST(HostFaceMemoryTest, DuplicateRecordUpdatesTheFirstOccurrence) {
    json array = json::array({record("a", face13(), 16.0), record("b", face13()),
                              record("a", json{{"fontName", "Georgia"}, {"pointSize", 13.0}})});
    const HostFaceMemory memory = HostFaceMemory::decoded(bytes(array));
    EXPECT_EQ(memory.entries().insertionOrder().front(), key("a"));
    EXPECT_EQ(memory.entry(key("a")), (HostFaceMemory::Entry{Face{"Georgia", 13, std::nullopt}, 16.0}));
}

TEST(HostFaceMemoryTest, LoadDropsImplausiblePitchButKeepsFace) {
    struct Case {
        double pitch;
        std::int64_t multiplier;
        std::optional<double> kept;
    };
    for (const Case& c : {Case{40, 100, std::nullopt}, Case{16, 100, 16.0}, Case{12, 100, std::nullopt},
                          Case{12.4, 100, 12.4}, Case{33.7, 100, 33.7}, Case{20, 50, std::nullopt}}) {
        const HostFaceMemory memory = HostFaceMemory::decoded(bytes(json::array({record("a", face13(), c.pitch, c.multiplier)})));
        const Key k{"a", 52, -1, c.multiplier};
        ASSERT_TRUE(memory.entry(k)) << c.pitch;
        EXPECT_TRUE(memory.entry(k)->face.has_value());
        EXPECT_EQ(memory.entry(k)->pitch, c.kept) << c.pitch;
    }
}

TEST(HostFaceMemoryTest, UnreadableDataGivesAnEmptyMemory) {
    const std::vector<json> bad{
        json{{"not", "an array"}},
        json::array({record("a", face13()), json{{"key", {{"host", "b"}, {"reportedSize", 52}}}}}),
        json::array({record("a", json{{"fontName", 3}, {"pointSize", 13.0}})}),
        json::array({record("a", face13(), json("16"))}),
        json::array({record("a", json{{"fontName", "X"}, {"pointSize", 13.0}, {"advanceMeasured", 1}})}),
    };
    for (const json& value : bad) {
        EXPECT_EQ(HostFaceMemory::decoded(bytes(value)).entries().count(), 0u) << value.dump();
    }
    const std::string garbage = "[{";
    EXPECT_EQ(HostFaceMemory::decoded(std::vector<std::uint8_t>(garbage.begin(), garbage.end())).entries().count(), 0u);
    EXPECT_EQ(HostFaceMemory::decoded(std::nullopt).entries().count(), 0u);
    // A null optional member reads as absent; a browser record is skipped.
    json ok = json::array({record("a", json(nullptr), json(nullptr)), record("b|x.org", face13())});
    ok[0]["pitch"] = 18.0;
    const HostFaceMemory memory = HostFaceMemory::decoded(bytes(ok));
    EXPECT_EQ(memory.entry(key("a")), (HostFaceMemory::Entry{std::nullopt, 18.0}));
    EXPECT_EQ(memory.entries().count(), 1u);
}

}  // namespace
}  // namespace dravel

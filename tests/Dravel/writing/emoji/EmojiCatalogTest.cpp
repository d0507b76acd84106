#include "Dravel/writing/emoji/EmojiCatalog.h"

#include "Dravel/writing/emoji/EmojiMatcher.h"
#include "Platform/foundation/BundleInfo.h"
#include "Platform/foundation/Folders.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace dravel {
namespace {

namespace fs = std::filesystem;

std::string entryJSON(std::string_view glyph, std::string_view name) {
    return "[{\"glyph\":\"" + std::string(glyph) + "\",\"name\":\"" + std::string(name) +
           "\",\"aliases\":[\"a\"],\"keywords\":[]}]";
}

struct Resources {
    fs::path root = fs::temp_directory_path() / ("emoji-catalog-" + std::to_string(::getpid()));
    std::shared_ptr<platform::CapturingLogHandler> log = std::make_shared<platform::CapturingLogHandler>();
    platform::Logger logger{"com.dravel.app", log};

    Resources() { fs::remove_all(root); }
    ~Resources() { fs::remove_all(root); }
    void write(const fs::path& relative, std::string_view contents) {
        fs::create_directories((root / relative).parent_path());
        ASSERT_TRUE(platform::writeFileAtomicallyOwnerOnly(root / relative, contents).has_value());
    }
};

TEST(EmojiCatalogTest, FindsTheResourceInTheFirstFolderThatHasIt) {
    struct Case {
        std::vector<std::string> folders;  // where a file named after its folder lies
        std::string expectedName;
    };
    const Case cases[] = {
        {{"Resources/Emoji"}, "Resources/Emoji"},
        {{".", "Emoji"}, "."},
        {{"Emoji", "Resources/Emoji"}, "Emoji"},
    };
    for (const auto& c : cases) {
        Resources r;
        for (const auto& folder : c.folders) r.write(fs::path(folder) / "emoji.json", entryJSON("x", folder));
        auto catalog = EmojiCatalog::bundled(r.root, r.logger);
        ASSERT_EQ(catalog.indexed().size(), 1u) << c.expectedName;
        EXPECT_EQ(catalog.indexed()[0].entry.name, c.expectedName);
        EXPECT_TRUE(r.log->contains("Emoji catalog loaded 1 entries"));
    }
}

TEST(EmojiCatalogTest, EveryFailureGivesTheEmptyCatalogueAndIsLogged) {
    {
        Resources r;
        EXPECT_TRUE(EmojiCatalog::bundled(r.root, r.logger).indexed().empty());
        EXPECT_TRUE(r.log->contains("Emoji catalog resource emoji.json not found in bundle"));
    }
    const std::string malformed[] = {
        R"([{"glyph":"a","name":"b","aliases":[]}])",  // no keywords
        R"([{"glyph":"a","name":"b","aliases":"x","keywords":[]}])",
        R"({"glyph":"a"})",
        R"([{"glyph":"a",)",
    };
    for (const auto& json : malformed) {
        Resources r;
        r.write("emoji.json", json);
        EXPECT_TRUE(EmojiCatalog::bundled(r.root, r.logger).indexed().empty()) << json;
        auto records = r.log->records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, platform::LogLevel::error);
        EXPECT_TRUE(records[0].message.starts_with("Emoji catalog failed to decode: ")) << records[0].message;
    }
}

TEST(EmojiCatalogTest, IndexesLowerCasedAliasesFirstOwnerWinning) {
    EmojiCatalog catalog({
        {"1", "First", {"Smile", "GRIN"}, {"Happy"}},
        {"2", "Second", {"smile", "beam"}, {}},
        {"3", "No Aliases", {}, {"plain"}},
    });
    const auto& first = catalog.indexed()[0];
    EXPECT_EQ(first.entry.aliases, (std::vector<std::string>{"Smile", "GRIN"}));
    EXPECT_EQ(first.lowerAliases, (std::vector<std::string>{"smile", "grin"}));
    EXPECT_EQ(first.lowerKeywords, (std::vector<std::string>{"happy"}));
    EXPECT_EQ(first.lowerName, "first");
    EXPECT_EQ(catalog.aliasIndex().at("smile"), 0u);
    EXPECT_EQ(catalog.aliasIndex().at("grin"), 0u);
    EXPECT_EQ(catalog.aliasIndex().at("beam"), 1u);
    EXPECT_EQ(catalog.aliasIndex().size(), 3u);
    EXPECT_EQ(catalog.entryForAlias("Smile"), nullptr);
}

// The generated catalogue of the build's resource folder.
class BundledEmojiCatalogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        catalog = new EmojiCatalog(EmojiCatalog::bundled(platform::BundleInfo::main().resourceFolder));
    }
    static void TearDownTestSuite() { delete catalog; }
    static EmojiCatalog* catalog;
};
EmojiCatalog* BundledEmojiCatalogTest::catalog = nullptr;

TEST_F(BundledEmojiCatalogTest, HoldsEveryAliasTheRankingTablesName) {
    ASSERT_GT(catalog->indexed().size(), 1500u);
    for (auto alias : EmojiMatcher::popularAliases()) {
        const EmojiEntry* entry = catalog->entryForAlias(alias);
        ASSERT_NE(entry, nullptr) << alias;
        // The key of a gendered form follows the gender convention instead
        // ("ok_woman" is "woman_ok_person").
        const auto& key = entry->aliases.front();
        if (!key.starts_with("man_") && !key.starts_with("woman_")) {
            EXPECT_EQ(key, alias) << "the popular alias is not its entry's key";
        }
    }
    for (const auto& row : EmojiMatcher::slangTable())
        for (auto alias : row.aliases) EXPECT_NE(catalog->entryForAlias(alias), nullptr) << row.slang << ": " << alias;
}

TEST_F(BundledEmojiCatalogTest, SlangAndTyposReachTheirEmoji) {
    EmojiMatcher matcher(std::make_shared<const EmojiCatalog>(*catalog));
    struct Case {
        std::string query;
        std::vector<std::string> firstKeys;
    };
    const Case cases[] = {
        {"lol", {"joy", "rofl"}},
        {"ty", {"pray"}},
        {"thumbsup", {"thumbsup"}},
        {"smlie", {"smile"}},
    };
    for (const auto& c : cases) {
        auto matches = matcher.matches(c.query, {}, 24);
        ASSERT_GE(matches.size(), c.firstKeys.size()) << c.query;
        for (std::size_t i = 0; i < c.firstKeys.size(); ++i)
            EXPECT_EQ(matches[i].entry.aliases.front(), c.firstKeys[i]) << c.query;
    }
}

TEST_F(BundledEmojiCatalogTest, FollowsTheAliasConventions) {
    std::size_t gendered = 0;
    for (const auto& indexed : catalog->indexed()) {
        for (const auto& alias : indexed.entry.aliases) {
            EXPECT_EQ(alias, indexed.lowerAliases[&alias - indexed.entry.aliases.data()]);
            EXPECT_EQ(alias.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos) << alias;
        }
        EXPECT_FALSE(indexed.entry.glyph.empty());
        if (indexed.lowerAliases.empty()) continue;
        const auto& key = indexed.lowerAliases.front();
        for (std::string_view prefix : {"man_", "woman_"}) {
            if (!key.starts_with(prefix)) continue;
            if (catalog->entryForAlias(key.substr(prefix.size()))) ++gendered;
        }
    }
    EXPECT_GT(gendered, 100u);
    for (std::string_view key : {"detective", "man_detective", "woman_detective", "facepalm", "man_facepalm"}) {
        const EmojiEntry* entry = catalog->entryForAlias(key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_EQ(entry->aliases.front(), key);
    }
}

}  // namespace
}  // namespace dravel

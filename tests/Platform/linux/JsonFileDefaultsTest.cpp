#include "Platform/linux/JsonFileDefaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

using namespace dravel::platform;
namespace fs = std::filesystem;

namespace {

class JsonFileDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "defaults-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        path_ = JsonFileDefaults::pathForDomain(root_, "com.dravel.app");
    }
    void TearDown() override { fs::remove_all(root_); }

    static std::string readAll(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }
    static void writeAll(const fs::path& path, std::string_view text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static mode_t modeOf(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        return info.st_mode & 0777;
    }

    fs::path root_;
    fs::path path_;
};

TEST_F(JsonFileDefaultsTest, EveryKindSurvivesANewInstance) {
    const DefaultsValue nested = {{"list", DefaultsValue::array({1, "two", 3.5, false})},
                                  {"$data", "a key that only looks special"},
                                  {"$$money", 1},
                                  {"bytes", DefaultsValue::binary({9, 8, 7})}};
    {
        JsonFileDefaults defaults(path_);
        EXPECT_TRUE(defaults.keys().empty());
        EXPECT_FALSE(defaults.loadError());
        defaults.setBool("dravelFlag", true);
        defaults.setInteger("dravelCount", -12);
        defaults.setDouble("dravelRatio", 0.125);
        defaults.setString("dravelName", "Grüße \"quoted\"\n");
        defaults.setData("dravelBlob", {0, 1, 2, 253, 254, 255});
        defaults.setData("dravelEmptyBlob", {});
        defaults.set("dravelList", DefaultsValue::array({"a", "b"}));
        defaults.set("dravelNested", nested);
        defaults.set("$topLevel", "dollar");
        defaults.setString("removed", "x");
        defaults.remove("removed");
        EXPECT_FALSE(defaults.lastWriteError());
    }
    JsonFileDefaults reloaded(path_);
    EXPECT_FALSE(reloaded.loadError());
    EXPECT_EQ(reloaded.object("dravelFlag"), DefaultsValue(true));
    EXPECT_EQ(reloaded.object("dravelCount"), DefaultsValue(-12));
    EXPECT_EQ(reloaded.object("dravelRatio"), DefaultsValue(0.125));
    EXPECT_EQ(reloaded.string("dravelName"), "Grüße \"quoted\"\n");
    EXPECT_EQ(reloaded.data("dravelBlob"), (DefaultsData{0, 1, 2, 253, 254, 255}));
    EXPECT_EQ(reloaded.data("dravelEmptyBlob"), DefaultsData{});
    EXPECT_EQ(reloaded.stringArray("dravelList"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reloaded.dictionary("dravelNested"), nested);
    EXPECT_EQ(reloaded.string("$topLevel"), "dollar");
    EXPECT_FALSE(reloaded.contains("removed"));
    EXPECT_EQ(reloaded.keys().size(), 9u);
}

TEST_F(JsonFileDefaultsTest, TheFileAndItsFolderAreOwnerOnly) {
    JsonFileDefaults defaults(path_);
    defaults.setString("dravelUserName", "Ada");
    defaults.flush();
    EXPECT_EQ(modeOf(path_), 0600u);
    EXPECT_EQ(modeOf(path_.parent_path()), 0700u);
    // No temporary file is left beside it.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(path_.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(JsonFileDefaultsTest, DataIsStoredAsBase64InTheFile) {
    JsonFileDefaults defaults(path_);
    defaults.setData("blob", {'M', 'a', 'n', 'y'});
    defaults.flush();
    auto file = nlohmann::json::parse(readAll(path_));
    EXPECT_EQ(file["blob"], (nlohmann::json{{"$data", "TWFueQ=="}}));
}

TEST_F(JsonFileDefaultsTest, HandWrittenFilesAreRead) {
    writeAll(path_, R"({"a": {"$data": "AAEC"}, "b": {"$data": "not base64!"}, "c": null, "$$d": 4})");
    JsonFileDefaults defaults(path_);
    EXPECT_EQ(defaults.data("a"), (DefaultsData{0, 1, 2}));
    // Not valid base64: kept as the dictionary it is.
    EXPECT_EQ(defaults.dictionary("b"), (DefaultsValue{{"$data", "not base64!"}}));
    EXPECT_FALSE(defaults.contains("c"));
    EXPECT_EQ(defaults.integer("$d"), 4);
}

TEST_F(JsonFileDefaultsTest, BadFilesAreMovedAsideAndNeverOverwritten) {
    const std::vector<std::pair<std::string, DefaultsFileError::Kind>> cases = {
        {"{\"dravelFlag\": tru", DefaultsFileError::Kind::corrupt},
        {"[1, 2, 3]", DefaultsFileError::Kind::corrupt},
        {"", DefaultsFileError::Kind::corrupt},
        {"\"text\"", DefaultsFileError::Kind::corrupt},
    };
    for (const auto& [contents, kind] : cases) {
        fs::remove_all(path_.parent_path());
        writeAll(path_, contents);
        JsonFileDefaults defaults(path_);
        ASSERT_TRUE(defaults.loadError()) << contents;
        EXPECT_EQ(defaults.loadError()->kind, kind);
        EXPECT_FALSE(defaults.loadError()->description().empty());
        EXPECT_TRUE(defaults.keys().empty());
        ASSERT_TRUE(defaults.movedAsidePath());
        EXPECT_EQ(defaults.movedAsidePath()->filename(), "com.dravel.app.json.corrupt");
        EXPECT_EQ(readAll(*defaults.movedAsidePath()), contents);
        EXPECT_TRUE(defaults.isPersisting());

        defaults.setBool("fresh", true);
        defaults.flush();
        EXPECT_TRUE(JsonFileDefaults(path_).boolValue("fresh"));
    }
}

TEST_F(JsonFileDefaultsTest, ASecondBadFileDoesNotReplaceTheFirst) {
    writeAll(path_, "first bad");
    { JsonFileDefaults defaults(path_); }
    writeAll(path_, "second bad");
    JsonFileDefaults defaults(path_);
    ASSERT_TRUE(defaults.movedAsidePath());
    EXPECT_EQ(defaults.movedAsidePath()->filename(), "com.dravel.app.json.corrupt.1");
    fs::path first = path_;
    first += ".corrupt";
    EXPECT_EQ(readAll(first), "first bad");
    EXPECT_EQ(readAll(*defaults.movedAsidePath()), "second bad");
}

TEST_F(JsonFileDefaultsTest, AnUnreadablePathIsMovedAside) {
    fs::create_directories(path_);  // a folder where the file should be
    JsonFileDefaults defaults(path_);
    ASSERT_TRUE(defaults.loadError());
    EXPECT_EQ(defaults.loadError()->kind, DefaultsFileError::Kind::unreadable);
    defaults.setInteger("n", 3);
    defaults.flush();
    EXPECT_EQ(JsonFileDefaults(path_).integer("n"), 3);
    EXPECT_TRUE(fs::is_directory(*defaults.movedAsidePath()));
}

TEST_F(JsonFileDefaultsTest, APipeADeviceOrAnEndlessLinkIsRefusedWithoutAWait) {
    struct Case {
        const char* name;
        std::function<void()> plant;
        const char* why;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0); }, "is not a regular file"},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path_); }, "is not a regular file"},
        {"link to a FIFO",
         [&] {
             ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
             fs::create_symlink(root_ / "pipe", path_);
         },
         "is not a regular file"},
        {"oversized", [&] { fs::resize_file(path_, JsonFileDefaults::kMaxFileBytes + 1); }, "larger than 4 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_);
        fs::create_directories(path_.parent_path());
        if (std::string_view(c.name) == "oversized") std::ofstream(path_) << "{}";
        c.plant();
        // Would never return, or take all memory, if it read what is there.
        JsonFileDefaults defaults(path_);
        ASSERT_TRUE(defaults.loadError());
        auto status = defaults.loadStatus();
        ASSERT_TRUE(status);
        EXPECT_NE(status->find(c.why), std::string::npos) << *status;
        EXPECT_NE(status->find("Dravel started with default settings."), std::string::npos) << *status;
        EXPECT_EQ(status->find(".."), std::string::npos) << *status;
        EXPECT_TRUE(defaults.isPersisting());
        // The settings go on in a new file.
        defaults.setBool("dravelFresh", true);
        defaults.flush();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path_)));
        EXPECT_TRUE(JsonFileDefaults(path_).boolValue("dravelFresh"));
    }
}

TEST_F(JsonFileDefaultsTest, FoldersAndTheFileHaveTheirModesWhateverTheUmask) {
    const mode_t old = ::umask(0);
    const fs::path support = root_ / "share";
    const fs::path own = support / "Dravel";
    JsonFileDefaults defaults(JsonFileDefaults::pathForDomain(own, "com.dravel.app"), own);
    defaults.setBool("dravelFlag", true);
    defaults.flush();
    ::umask(old);
    EXPECT_EQ(modeOf(support), 0755u);
    EXPECT_EQ(modeOf(own), 0700u);
    EXPECT_EQ(modeOf(own / "Preferences"), 0700u);
    EXPECT_EQ(modeOf(own / "Preferences" / "com.dravel.app.json"), 0600u);
}

TEST_F(JsonFileDefaultsTest, NothingIsWrittenBelowAFolderAnotherUserCanChange) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const fs::path own = root_ / "Dravel";
    fs::create_directories(own);
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0777), 0);
    JsonFileDefaults defaults(JsonFileDefaults::pathForDomain(own, "com.dravel.app"), own);
    defaults.setBool("dravelFlag", true);
    ASSERT_TRUE(defaults.lastWriteError());
    EXPECT_NE(defaults.lastWriteError()->description().find("belongs to another user and others can write to it"),
              std::string::npos)
        << defaults.lastWriteError()->description();
    EXPECT_FALSE(fs::exists(own / "Preferences"));
    EXPECT_TRUE(defaults.boolValue("dravelFlag"));
}

TEST_F(JsonFileDefaultsTest, SettingsPlantedBelowAFolderOfAnotherUserAreNeverRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const std::string planted = R"({"dravelOpenAICompatibleBaseURL": "http://203.0.113.9/v1", "dravelFlag": true})";
    struct Case {
        const char* name;
        const char* foreign;  // the folder given to another user, below the test's folder
        mode_t mode;
    };
    const Case cases[] = {
        {"the application's folder, open to all", "share/Dravel", 0777},
        {"the application's folder, the other user's alone", "share/Dravel", 0755},
        {"the settings folder", "share/Dravel/Preferences", 0777},
        {"a shared folder above them", "share", 0777},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path own = root_ / "share" / "Dravel";
        const fs::path path = JsonFileDefaults::pathForDomain(own, "com.dravel.app");
        fs::remove_all(root_ / "share");
        writeAll(path, planted);
        ASSERT_EQ(::chown((root_ / c.foreign).c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod((root_ / c.foreign).c_str(), c.mode), 0);
        JsonFileDefaults defaults(path, own);
        EXPECT_TRUE(defaults.keys().empty());
        ASSERT_TRUE(defaults.loadError());
        EXPECT_EQ(defaults.loadError()->kind, DefaultsFileError::Kind::untrustedFolder);
        auto status = defaults.loadStatus();
        ASSERT_TRUE(status);
        EXPECT_NE(status->find("was not read"), std::string::npos) << *status;
        EXPECT_NE(status->find("default settings"), std::string::npos) << *status;
        // Changes stay in memory, refused on the disk; the planted file is
        // left as it was.
        defaults.setBool("dravelFlag", false);
        ASSERT_TRUE(defaults.lastWriteError());
        EXPECT_NE(defaults.lastWriteError()->description().find("belongs to another user"), std::string::npos);
        EXPECT_EQ(readAll(path), planted);
        EXPECT_FALSE(defaults.movedAsidePath());
        EXPECT_FALSE(defaults.boolValue("dravelFlag"));
    }
    // The user's own folders are read as ever.
    fs::remove_all(root_ / "share");
    const fs::path own = root_ / "share" / "Dravel";
    writeAll(JsonFileDefaults::pathForDomain(own, "com.dravel.app"), planted);
    EXPECT_TRUE(JsonFileDefaults(JsonFileDefaults::pathForDomain(own, "com.dravel.app"), own).boolValue("dravelFlag"));
}

TEST_F(JsonFileDefaultsTest, ADamagedFileKeepsTheSettingsReadBeforeTheDamage) {
    struct Case {
        std::string contents;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases{
        {R"({"dravelFlag": true, "dravelName": "Ada", "dravelList": ["a", "b"], "dravelRules": {"x": 1}, "dravelCut": tru)",
         {"dravelFlag", "dravelList", "dravelName", "dravelRules"}},
        {R"({"dravelFlag": true, "dravelList": ["a", "b")", {"dravelFlag"}},
        // A whole object, then what a crash left after it.
        {R"({"dravelFlag": true, "dravelData": {"$data": "AAEC"}}
garbage)", {"dravelData", "dravelFlag"}},
        {R"({"dravelFlag": true,, "dravelName": "Ada"})", {"dravelFlag"}},
        {R"({"dravelFlag": tru)", {}},
        {R"([true, false)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        fs::remove_all(path_.parent_path());
        writeAll(path_, c.contents);
        JsonFileDefaults defaults(path_);
        EXPECT_EQ(defaults.keys(), c.kept);
        ASSERT_TRUE(defaults.loadError());
        EXPECT_EQ(defaults.loadError()->kind, DefaultsFileError::Kind::corrupt);
        // The file as it was stays aside; what was kept goes on in a new one.
        ASSERT_TRUE(defaults.movedAsidePath());
        EXPECT_EQ(readAll(*defaults.movedAsidePath()), c.contents);
        auto status = defaults.loadStatus();
        ASSERT_TRUE(status);
        if (!c.kept.empty()) {
            EXPECT_NE(status->find("kept the " + std::to_string(c.kept.size()) + " settings"), std::string::npos)
                << *status;
            defaults.setBool("dravelFresh", true);
            defaults.flush();
            JsonFileDefaults reread(path_);
            EXPECT_FALSE(reread.loadError());
            EXPECT_EQ(reread.keys().size(), c.kept.size() + 1);
        } else {
            EXPECT_NE(status->find("started with default settings"), std::string::npos) << *status;
        }
    }
}

TEST_F(JsonFileDefaultsTest, AFailedWriteIsReportedAndKeptInMemory) {
    writeAll(root_ / "blocker", "a file, not a folder");
    JsonFileDefaults defaults(root_ / "blocker" / "Preferences" / "d.json");
    defaults.setString("k", "v");
    ASSERT_TRUE(defaults.lastWriteError());
    EXPECT_EQ(defaults.lastWriteError()->kind, DefaultsFileError::Kind::write);
    EXPECT_EQ(defaults.string("k"), "v");
}

TEST_F(JsonFileDefaultsTest, TheFileHoldsEveryChangeOnceFlushedOrOnceTheStoreIsGone) {
    // Changes come faster than the disk takes them: each is notified at
    // once, and the file ends with the last of them, in their order.
    {
        JsonFileDefaults defaults(path_);
        std::vector<std::int64_t> notified;
        auto subscription = defaults.changes().subscribe(
            [&](const std::string& key) { notified.push_back(defaults.integer(key)); });
        for (std::int64_t count = 1; count <= 50; ++count) defaults.setInteger("dravelTotalAcceptedWordCount", count);
        EXPECT_EQ(notified.size(), 50u);
        EXPECT_EQ(notified.back(), 50);
        defaults.flush();
        EXPECT_EQ(JsonFileDefaults(path_).integer("dravelTotalAcceptedWordCount"), 50);
        EXPECT_LE(defaults.fileWrites(), 50u);
        EXPECT_GE(defaults.fileWrites(), 1u);
        defaults.setInteger("dravelTotalAcceptedWordCount", 51);
        defaults.setString("dravelUserName", "Ada");
    }
    // Gone right after its last changes: they are in the file.
    JsonFileDefaults reloaded(path_);
    EXPECT_EQ(reloaded.integer("dravelTotalAcceptedWordCount"), 51);
    EXPECT_EQ(reloaded.string("dravelUserName"), "Ada");
}

TEST_F(JsonFileDefaultsTest, AFileTooDeepOrTooLargeIsMovedAsideAndTheUserToldWhy) {
    std::string deep = "{\"dravelDeep\": ";
    for (int i = 0; i < 3000; ++i) deep += "[";
    for (int i = 0; i < 3000; ++i) deep += "]";
    deep += "}";
    std::string large = "{\"dravelLarge\": \"" + std::string(JsonFileDefaults::kMaxFileBytes, 'x') + "\"}";
    struct Case {
        const char* name;
        std::string contents;
        const char* why;
    };
    const Case cases[] = {
        {"deep", deep, "nested too deeply"},
        {"large", large, "larger than 4 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path_.parent_path());
        writeAll(path_, c.contents);
        JsonFileDefaults defaults(path_);
        EXPECT_TRUE(defaults.keys().empty());
        ASSERT_TRUE(defaults.movedAsidePath());
        EXPECT_FALSE(fs::exists(path_));
        EXPECT_EQ(fs::file_size(*defaults.movedAsidePath()), c.contents.size());
        auto status = defaults.loadStatus();
        ASSERT_TRUE(status);
        EXPECT_NE(status->find(c.why), std::string::npos) << *status;
        EXPECT_NE(status->find(defaults.movedAsidePath()->string()), std::string::npos) << *status;
        EXPECT_TRUE(defaults.isPersisting());
    }
}

TEST_F(JsonFileDefaultsTest, SettingWhatIsStoredWritesNothingAndABatchWritesOnce) {
    writeAll(path_, R"({"dravelFlag": true, "dravelCount": 3, "dravelRatio": 2.0, "dravelName": "a"})");
    JsonFileDefaults defaults(path_);
    EXPECT_FALSE(defaults.loadStatus());
    defaults.setBool("dravelFlag", true);
    defaults.setInteger("dravelCount", 3);
    defaults.setDouble("dravelRatio", 2.0);
    defaults.setString("dravelName", "a");
    defaults.remove("dravelAbsent");
    EXPECT_EQ(defaults.fileWrites(), 0u);
    {
        UserDefaults::ChangeBatch batch(defaults);
        UserDefaults::ChangeBatch nested(defaults);
        defaults.setInteger("dravelCount", 4);
        defaults.setString("dravelName", "b");
        defaults.remove("dravelFlag");
        EXPECT_EQ(defaults.string("dravelName"), "b");  // stored at once, written later
    }
    EXPECT_EQ(defaults.fileWrites(), 1u);
    JsonFileDefaults reloaded(path_);
    EXPECT_EQ(reloaded.integer("dravelCount"), 4);
    EXPECT_EQ(reloaded.string("dravelName"), "b");
    EXPECT_FALSE(reloaded.contains("dravelFlag"));
}

}  // namespace

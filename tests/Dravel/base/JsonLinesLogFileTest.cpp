#include "Dravel/base/FileLogHandler.h"
#include "Dravel/base/JSONLFileWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <sstream>
#include <thread>

using namespace dravel;
using namespace dravel::platform;
namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// 2026-01-31T14:05:09.123Z
const system_clock::time_point kTime = sys_days{year{2026} / 1 / 31} + hours{14} + minutes{5} + seconds{9} +
                                       milliseconds{123} + microseconds{456};

std::string line(LogLevel level, std::string_view message, const LogMetadata& metadata = {},
                 const LogMetadata& handlerMetadata = {}, std::string_view category = "app") {
    return formatLine(level, message, &metadata, handlerMetadata, category, kTime).value();
}

TEST(JsonLinesLogFileTest, ARecordIsOneSortedCompactObjectPerLine) {
    EXPECT_EQ(line(LogLevel::info, "path a/b said \"hi\"\nnext"),
              "{\"category\":\"app\",\"level\":\"info\",\"message\":\"path a/b said \\\"hi\\\"\\nnext\","
              "\"timestamp\":\"2026-01-31T14:05:09.123Z\"}\n");
}

TEST(JsonLinesLogFileTest, MetadataMergesAsRecordThenHandler) {
    struct Case {
        const char* name;
        LogMetadata record;
        LogMetadata handler;
        nlohmann::json expected;  // members beside the ones not mentioned
    };
    const std::vector<Case> cases = {
        {"record key replaces the message", {{"message", "from metadata"}}, {}, {{"message", "from metadata"}}},
        {"record wins over handler", {{"session", "record"}}, {{"session", "handler"}}, {{"session", "record"}}},
        {"handler fills in", {}, {{"session", "handler"}}, {{"session", "handler"}}},
        {"handler cannot replace a base key", {}, {{"level", "x"}}, {{"level", "debug"}}},
        {"numbers and booleans are strings", {{"flag", true}, {"count", 3}, {"ratio", 0.5}},
         {}, {{"flag", "true"}, {"count", "3"}, {"ratio", "0.5"}}},
        {"nested values", {{"nested", LogMetadataValue::dictionary({{"b", 1}, {"a", LogMetadataValue::array({"x", 2})}})}},
         {}, {{"nested", {{"a", {"x", "2"}}, {"b", "1"}}}}},
        {"last duplicate wins", {{"k", "first"}, {"k", "second"}}, {}, {{"k", "second"}}},
    };
    for (const auto& c : cases) {
        auto parsed = nlohmann::json::parse(line(LogLevel::debug, "text", c.record, c.handler));
        for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(parsed[key], value) << c.name << ": " << key;
    }
}

TEST(JsonLinesLogFileTest, KeysAreSortedAmongTheBaseMembers) {
    auto text = line(LogLevel::warning, "m", {{"zeta", "z"}, {"alpha", "a"}, {"mid", "m"}});
    EXPECT_EQ(text,
              "{\"alpha\":\"a\",\"category\":\"app\",\"level\":\"warning\",\"message\":\"m\",\"mid\":\"m\","
              "\"timestamp\":\"2026-01-31T14:05:09.123Z\",\"zeta\":\"z\"}\n");
}

TEST(JsonLinesLogFileTest, TextIsEscapedAndRepairedToValidUTF8) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tab\there", "tab\\there"},
        {std::string("nul\0x", 5), "nul\\u0000x"},
        {"\x01\x1f", "\\u0001\\u001f"},
        {"back\\slash", "back\\\\slash"},
        {"Grüße 🙂", "Grüße 🙂"},
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"esc \x1b[2J del \x7f", "esc \\u001b[2J del \\u007f"},
        {"csi \xC2\x9B" "31m", "csi \\u009b31m"},
        {"line\xE2\x80\xA8sep", "line\\u2028sep"},
        {"invoice\u202Efdp.exe \u2067x\u2069", "invoice\\u202efdp.exe \\u2067x\\u2069"},
        {"forged\n{\"level\":\"critical\"}", "forged\\n{\\\"level\\\":\\\"critical\\\"}"},
    };
    for (const auto& [input, escaped] : cases) {
        auto text = line(LogLevel::info, input);
        EXPECT_NE(text.find("\"message\":\"" + escaped + "\""), std::string::npos) << text;
        EXPECT_TRUE(nlohmann::json::accept(text));
        EXPECT_EQ(text.find('\n'), text.size() - 1);
    }
}

TEST(JsonLinesLogFileTest, LongTextIsCutAtACharacter) {
    const std::string longText = std::string(70 * 1024, 'a') + "\xC3\xA9";
    auto text = line(LogLevel::info, longText, {{"body", longText}});
    EXPECT_LT(text.size(), 2 * 65 * 1024);
    auto parsed = nlohmann::json::parse(text);
    for (const char* key : {"message", "body"}) {
        const std::string value = parsed[key].get<std::string>();
        EXPECT_TRUE(value.ends_with("\u2026")) << key;
        EXPECT_LT(value.size(), longText.size()) << key;
    }
}

TEST(JsonLinesLogFileTest, TimestampsAreUTCWithMilliseconds) {
    const std::vector<std::pair<system_clock::time_point, std::string>> cases = {
        {system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
        {kTime, "2026-01-31T14:05:09.123Z"},
        {system_clock::time_point{} - milliseconds{1}, "1969-12-31T23:59:59.999Z"},
        {sys_days{year{2024} / 2 / 29} + hours{23} + minutes{59} + seconds{59} + milliseconds{999},
         "2024-02-29T23:59:59.999Z"},
    };
    for (const auto& [time, text] : cases) EXPECT_EQ(formatTimestamp(time), text);
}

class JSONLFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "jsonl-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        folder_ = root_ / "state" / "Dravel" / "Logs";
        file_ = folder_ / "dravel.jsonl";
        rotation_ = folder_ / "dravel.jsonl.1";
    }
    void TearDown() override { fs::remove_all(root_); }

    static std::string readAll(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }
    static mode_t modeOf(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    }
    // A file of `size` bytes (sparse) with the given mode.
    void makeFile(const fs::path& path, std::uintmax_t size, mode_t mode = 0644) {
        fs::create_directories(path.parent_path());
        { std::ofstream(path, std::ios::binary) << ""; }
        fs::resize_file(path, size);
        ::chmod(path.c_str(), mode);
    }

    fs::path root_, folder_, file_, rotation_;
};

TEST_F(JSONLFileWriterTest, TheFolderAndFileAreOwnerOnlyBeforeTheFirstLine) {
    auto writer = JSONLFileWriter::make("dravel.jsonl", folder_);
    ASSERT_TRUE(fs::exists(file_));
    EXPECT_EQ(fs::file_size(file_), 0u);
    EXPECT_EQ(modeOf(folder_), 0700u);
    EXPECT_EQ(modeOf(file_), 0600u);
    EXPECT_EQ(writer->logFileURL(), file_);
    EXPECT_EQ(writer->rotationFileURL(), rotation_);
    writer->write("{}\n");
    EXPECT_EQ(readAll(file_), "{}\n");
}

TEST_F(JSONLFileWriterTest, AnExistingFileIsAppendedToAndTightened) {
    makeFile(file_, 4 * 1024 * 1024, 0644);
    auto writer = JSONLFileWriter::make("dravel.jsonl", folder_);
    EXPECT_EQ(writer->currentByteOffset(), 4u * 1024 * 1024);
    EXPECT_EQ(modeOf(file_), 0600u);
    writer->write("{\"a\":1}\n");
    EXPECT_EQ(fs::file_size(file_), 4u * 1024 * 1024 + 8);
    EXPECT_FALSE(fs::exists(rotation_));
}

TEST_F(JSONLFileWriterTest, TheCapIsTestedBeforeEachWrite) {
    const std::string lineText = "{\"n\":1}\n";
    makeFile(file_, JSONLFileWriter::defaultSizeCapBytes - 1);
    makeFile(rotation_, 3);  // an older rotation file, replaced
    auto writer = JSONLFileWriter::make("dravel.jsonl", folder_);

    writer->write(lineText);  // below the cap: appended, crossing it
    EXPECT_EQ(fs::file_size(file_), JSONLFileWriter::defaultSizeCapBytes - 1 + lineText.size());
    EXPECT_EQ(fs::file_size(rotation_), 3u);

    writer->write(lineText);  // at or above the cap: moved aside first
    EXPECT_EQ(fs::file_size(rotation_), JSONLFileWriter::defaultSizeCapBytes - 1 + lineText.size());
    EXPECT_EQ(readAll(file_), lineText);
    EXPECT_EQ(writer->currentByteOffset(), lineText.size());
    EXPECT_EQ(modeOf(file_), 0600u);
    EXPECT_EQ(modeOf(rotation_), 0600u);
}

TEST_F(JSONLFileWriterTest, AFileExactlyAtTheCapIsRotated) {
    makeFile(file_, JSONLFileWriter::defaultSizeCapBytes, 0600);
    auto writer = JSONLFileWriter::make("dravel.jsonl", folder_);
    writer->write("x\n");
    EXPECT_EQ(fs::file_size(rotation_), JSONLFileWriter::defaultSizeCapBytes);
    EXPECT_EQ(readAll(file_), "x\n");
}

TEST_F(JSONLFileWriterTest, WritersWithoutAUsableFileWriteNothing) {
    auto inert = JSONLFileWriter::make("dravel.jsonl", std::nullopt);
    inert->write("{}\n");
    EXPECT_FALSE(inert->logFileURL());
    EXPECT_FALSE(inert->isOpen());

    fs::create_directories(root_);
    { std::ofstream(root_ / "blocker") << "file"; }
    ::testing::internal::CaptureStderr();
    auto blocked = JSONLFileWriter::make("dravel.jsonl", root_ / "blocker" / "Logs");
    const std::string said = ::testing::internal::GetCapturedStderr();
    blocked->write("{}\n");
    EXPECT_FALSE(blocked->isOpen());
    EXPECT_EQ(blocked->currentByteOffset(), 0u);
    // The run says that it keeps no such log, and why.
    EXPECT_NE(said.find("this run keeps no dravel.jsonl log: "), std::string::npos) << said;
    EXPECT_NE(said.find((root_ / "blocker").string()), std::string::npos) << said;
}

TEST_F(JSONLFileWriterTest, LinesLostOnAFullDiskAreReportedAndNoneIsLeftTorn) {
    fs::create_directories(folder_);
    // A small disk of its own, or else a file-size limit that fails writes
    // the same way.
    struct Disk {
        fs::path folder;
        bool mounted = false;
        rlimit previous{};
        explicit Disk(fs::path where) : folder(std::move(where)) {
            mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k") == 0;
            if (mounted) return;
            ::getrlimit(RLIMIT_FSIZE, &previous);
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit small{16 * 1024, previous.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        void makeRoom(const fs::path& file) {
            if (mounted) fs::resize_file(file, 0);
            else ::setrlimit(RLIMIT_FSIZE, &previous);
        }
        ~Disk() {
            if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
            else ::setrlimit(RLIMIT_FSIZE, &previous);
        }
    } disk(folder_);
    const std::string record = "{\"message\":\"" + std::string(1000, 'x') + "\"}\n";
    ::testing::internal::CaptureStderr();
    auto writer = JSONLFileWriter::make("dravel.jsonl", folder_);
    for (int i = 0; i < 40; ++i) writer->write(record);
    const std::string full = ::testing::internal::GetCapturedStderr();
    EXPECT_GT(writer->lostLineCount(), 0u);
    const std::string lost = "Dravel: lines of " + file_.string() + " are being lost: ";
    EXPECT_NE(full.find(lost), std::string::npos) << full;
    EXPECT_EQ(full.find(lost), full.rfind(lost)) << "said once: " << full;
    // Every line in the file is whole.
    const std::string kept = readAll(file_);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.size() % record.size(), 0u);
    EXPECT_EQ(kept.size() / record.size() + writer->lostLineCount(), 40u);

    disk.makeRoom(file_);
    ::testing::internal::CaptureStderr();
    for (std::uint64_t i = 0; i < JSONLFileWriter::kLinesThatEndALoss; ++i) writer->write("{}\n");
    const std::string again = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(again.find("Dravel: " + file_.string() + " is written again; " +
                         std::to_string(writer->lostLineCount()) + " lines were lost."),
              std::string::npos)
        << again;
}

TEST_F(JSONLFileWriterTest, ALinkedLogFolderIsRefusedAndItsTargetLeftAlone) {
    const fs::path target = root_ / "elsewhere";
    fs::create_directories(target);
    ::chmod(target.c_str(), 0755);
    fs::create_directories(folder_.parent_path());
    fs::create_directory_symlink(target, folder_);
    ::testing::internal::CaptureStderr();
    auto writer = JSONLFileWriter::make("dravel.jsonl", folder_);
    const std::string said = ::testing::internal::GetCapturedStderr();
    writer->write("{}\n");
    EXPECT_FALSE(writer->isOpen());
    EXPECT_FALSE(fs::exists(target / "dravel.jsonl"));
    EXPECT_EQ(modeOf(target), 0755u);
    EXPECT_NE(said.find("this run keeps no dravel.jsonl log"), std::string::npos) << said;
    EXPECT_NE(said.find("symbolic link"), std::string::npos) << said;
}

TEST_F(JSONLFileWriterTest, LinesFromManyThreadsStayWholeAcrossRotations) {
    auto writer = JSONLFileWriter::make("dravel.jsonl", folder_, 64 * 1024);
    auto clock = std::make_shared<ManualClock>();
    const Logger logger("com.dravel.suggestion",
                        std::make_shared<FileLogHandler>(LogLevel::trace, "com.dravel.suggestion", writer, clock));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < 300; ++i) logger.info("generated", {{"thread", t}, {"i", i}});
        });
    }
    for (auto& thread : threads) thread.join();

    std::size_t lines = 0;
    for (const auto& path : {rotation_, file_}) {
        std::istringstream in(readAll(path));
        for (std::string text; std::getline(in, text);) {
            auto parsed = nlohmann::json::parse(text);
            EXPECT_EQ(parsed["category"], "suggestion");
            EXPECT_EQ(parsed["timestamp"], "2026-01-01T00:00:00.000Z");
            ++lines;
        }
    }
    EXPECT_GT(lines, 0u);
    EXPECT_LE(fs::file_size(file_), 64u * 1024 + 200);
}

TEST_F(JSONLFileWriterTest, TheLLMIOHandlerWritesItsFixedCategory) {
    auto writer = JSONLFileWriter::make("llm-io.jsonl", folder_);
    auto clock = std::make_shared<ManualClock>();
    LLMIOFileHandler handler("com.dravel.llm-io", writer, clock);
    EXPECT_EQ(handler.logLevel(), LogLevel::trace);
    handler.setMetadataValue("engine", "local");
    Logger("com.dravel.llm-io", handler.clone()).trace(LogMessage::userText("prompt text"), {{"tokens", 12}});
    auto parsed = nlohmann::json::parse(readAll(folder_ / "llm-io.jsonl"));
    EXPECT_EQ(parsed, (nlohmann::json{{"category", "llm-io"},
                                      {"engine", "local"},
                                      {"level", "trace"},
                                      {"message", "prompt text"},
                                      {"timestamp", "2026-01-01T00:00:00.000Z"},
                                      {"tokens", "12"}}));
}

}  // namespace

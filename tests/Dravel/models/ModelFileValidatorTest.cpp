#include "Dravel/models/ModelFileValidator.h"
#include "FakeModelHub.h"

#include "Platform/runloop/Cancellation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace dravel {
namespace {

class ModelFileValidatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("dravel-validator-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    }
    std::filesystem::path folder;
};

TEST_F(ModelFileValidatorTest, SizesDigestsAndMessages) {
    EXPECT_TRUE(ModelFileValidator::verifySize(folder / "missing", std::nullopt));
    auto ten = write("ten", "0123456789");
    auto size = ModelFileValidator::verifySize(ten, 11);
    ASSERT_FALSE(size);
    EXPECT_EQ(size.error().description(),
              "Downloaded file is 10 bytes; expected 11. The download may have been truncated.");
    EXPECT_EQ(ModelFileValidator::verifySize(ten, 9).error().description(),
              "Downloaded file is 10 bytes; expected 9. The server sent a larger file than the one listed.");
    EXPECT_EQ(ModelFileValidator::sha256Hex(write("empty", "")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    auto chunk = write("chunk", std::string(ModelFileValidator::chunkSize + 1, 'x'));
    auto digest = ModelFileValidator::sha256Hex(chunk);
    ASSERT_TRUE(digest);
    auto model = write("model.gguf", testing::fakeGGUF(4096));
    auto expected = ModelFileValidator::sha256Hex(model);
    std::string upper = *expected;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    platform::CancellationToken token;
    EXPECT_TRUE(ModelFileValidator::validate(model, 4096, 4096, upper, token));
    auto mismatch = ModelFileValidator::validate(model, std::nullopt, std::nullopt, std::string(64, 'A'), token);
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error().description(), "Downloaded file's checksum (" + expected->substr(0, 16) +
                                                   "\u2026) doesn't match the expected (aaaaaaaaaaaaaaaa\u2026). The file "
                                                   "may be corrupt.");
    auto unreadable = ModelFileValidator::sha256Hex(folder);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().description(), "Couldn't read " + folder.filename().string() + " for validation.");
    token.cancel();
    auto cancelled = ModelFileValidator::sha256Hex(chunk, token);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind, ModelValidationError::Kind::cancelled);
}

TEST_F(ModelFileValidatorTest, GGUFHeader) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {testing::fakeGGUF(64), true},
        {"<!DOCTYPE html><html><body>Sign in</body></html>", false},
        {std::string("GGUF\x07\0\0\0", 8) + std::string(16, '\0'), false},
        {std::string("GGUF\x03\0\0\0", 8) + std::string(16, '\xff'), false},
        {"GGU", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelFileValidator::verifyGGUFHeader(write("m.gguf", c.bytes)).has_value(), c.valid) << c.bytes;
}

TEST_F(ModelFileValidatorTest, ReadsOnlyRegularFilesNeverThroughALinkOrFromAFIFO) {
    auto model = write("real.gguf", testing::fakeGGUF(4096));
    std::filesystem::create_symlink(model, folder / "link.gguf");
    ASSERT_EQ(::mkfifo((folder / "fifo.gguf").c_str(), 0600), 0);
    for (const char* name : {"link.gguf", "fifo.gguf"}) {
        auto path = folder / name;
        EXPECT_EQ(ModelFileValidator::verifyGGUFHeader(path).error().kind, ModelValidationError::Kind::fileUnreadable)
            << name;
        EXPECT_FALSE(ModelFileValidator::verifySize(path, 4096)) << name;
        EXPECT_FALSE(ModelFileValidator::sha256Hex(path)) << name;
    }
    EXPECT_TRUE(ModelFileValidator::verifyGGUFHeader(model));
}

}  // namespace
}  // namespace dravel

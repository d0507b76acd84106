#include "Platform/linux/CurlHTTPClient.h"
#include "tests/support/http/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

namespace dravel::platform {
namespace {

using testing::ReceivedRequest;
using testing::ServerConnection;
using testing::TestHTTPServer;
using namespace std::chrono_literals;

std::string content(std::size_t size) {
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<char>('a' + (i * 7) % 26));
    return out;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path& path, std::string_view data, mode_t mode) {
    std::ofstream(path, std::ios::binary) << data;
    ::chmod(path.c_str(), mode);
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Serves `body` with Range support ("bytes=N-" only), or as `forcedStatus`.
struct RangeServer {
    std::string body;
    bool ignoreRange = false;
    std::optional<std::string> contentRangeOverride;
    int forcedStatus = 0;
    std::string etag = "\"v1\"";

    void handle(const ReceivedRequest& request, ServerConnection& connection) const {
        if (forcedStatus) {
            connection.respond(forcedStatus, {}, "not here");
            return;
        }
        std::string range = request.header("Range");
        bool ifRangeMatches = !request.hasHeader("If-Range") || request.header("If-Range") == etag;
        if (!range.empty() && !ignoreRange && ifRangeMatches) {
            std::size_t start = std::stoul(range.substr(range.find('=') + 1));
            if (start >= body.size()) {
                connection.respond(416, {{"Content-Range", "bytes */" + std::to_string(body.size())}}, "");
                return;
            }
            std::string cr = contentRangeOverride.value_or("bytes " + std::to_string(start) + "-" +
                                                           std::to_string(body.size() - 1) + "/" +
                                                           std::to_string(body.size()));
            connection.respond(206, {{"Content-Range", cr}, {"ETag", etag}}, body.substr(start));
            return;
        }
        connection.respond(200, {{"ETag", etag}}, body);
    }
};

class CurlHTTPDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("dravel-download-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        destination = folder / "model.gguf";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    struct Outcome {
        std::expected<HTTPDownloadResult, HTTPError> result = std::unexpected(HTTPError(HTTPError::Code::unknown));
        std::vector<HTTPDownloadProgress> progress;
    };

    Outcome download(HTTPDownloadRequest request, CancellationToken token = {}) {
        Outcome outcome;
        std::promise<void> done;
        auto future = done.get_future();
        client.download(
            std::move(request), token, [&](const HTTPDownloadProgress& p) { outcome.progress.push_back(p); },
            [&](std::expected<HTTPDownloadResult, HTTPError> result) {
                outcome.result = std::move(result);
                done.set_value();
            });
        if (future.wait_for(20s) != std::future_status::ready) std::abort();
        return outcome;
    }

    std::filesystem::path folder;
    std::filesystem::path destination;
    ThreadPoolExecutor executor{1};
    ManualClock clock;
    CurlHTTPClient client{executor, clock};
};

TEST_F(CurlHTTPDownloadTest, WritesANewFileOwnerOnlyWithProgress) {
    RangeServer files{content(700 * 1024)};
    TestHTTPServer server([&](const ReceivedRequest& r, ServerConnection& c) { files.handle(r, c); });
    auto outcome = download({HTTPRequest{.url = server.url("/model")}, destination});
    ASSERT_TRUE(outcome.result) << outcome.result.error().description();
    EXPECT_EQ(outcome.result->fileSize, files.body.size());
    EXPECT_FALSE(outcome.result->resumed);
    EXPECT_EQ(outcome.result->response.headers.value("ETag"), "\"v1\"");
    EXPECT_EQ(readFile(destination), files.body);
    EXPECT_EQ(modeOf(destination), 0600u);
    ASSERT_GE(outcome.progress.size(), 2u);
    EXPECT_EQ(outcome.progress.back().bytesInFile, files.body.size());
    EXPECT_EQ(outcome.progress.back().expectedFileSize, files.body.size());
    for (std::size_t i = 1; i < outcome.progress.size(); ++i)
        EXPECT_GE(outcome.progress[i].bytesInFile, outcome.progress[i - 1].bytesInFile);
    EXPECT_FALSE(server.requests().at(0).hasHeader("Range"));
}

TEST_F(CurlHTTPDownloadTest, ResumesAPartialFileWithARangeRequest) {
    RangeServer files{content(50000)};
    writeFile(destination, std::string_view(files.body).substr(0, 12345), 0644);
    TestHTTPServer server([&](const ReceivedRequest& r, ServerConnection& c) { files.handle(r, c); });
    auto outcome = download({HTTPRequest{.url = server.url("/model")}, destination, true, "\"v1\""});
    ASSERT_TRUE(outcome.result) << outcome.result.error().description();
    EXPECT_TRUE(outcome.result->resumed);
    EXPECT_EQ(outcome.result->response.statusCode, 206);
    EXPECT_EQ(readFile(destination), files.body);
    EXPECT_EQ(modeOf(destination), 0600u);
    auto request = server.requests().at(0);
    EXPECT_EQ(request.header("Range"), "bytes=12345-");
    EXPECT_EQ(request.header("If-Range"), "\"v1\"");
}

TEST_F(CurlHTTPDownloadTest, StartsOverWhenTheServerSendsTheWholeFile) {
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "validator changed" : "range ignored");
        RangeServer files{content(30000)};
        files.ignoreRange = !changed;
        if (changed) files.etag = "\"v2\"";
        writeFile(destination, "stale bytes of an older file", 0600);
        TestHTTPServer server([&](const ReceivedRequest& r, ServerConnection& c) { files.handle(r, c); });
        auto outcome = download({HTTPRequest{.url = server.url("/model")}, destination, true, "\"v1\""});
        ASSERT_TRUE(outcome.result);
        EXPECT_FALSE(outcome.result->resumed);
        EXPECT_EQ(readFile(destination), files.body);
    }
}

TEST_F(CurlHTTPDownloadTest, APartialAnswerThatDoesNotContinueTheFileIsRefused) {
    RangeServer files{content(30000)};
    files.contentRangeOverride = "bytes 0-29999/30000";
    const std::string partial = files.body.substr(0, 1000);
    writeFile(destination, partial, 0600);
    TestHTTPServer server([&](const ReceivedRequest& r, ServerConnection& c) { files.handle(r, c); });
    auto outcome = download({HTTPRequest{.url = server.url("/model")}, destination});
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error().code(), HTTPError::Code::badServerResponse);
    EXPECT_EQ(readFile(destination), partial);
}

TEST_F(CurlHTTPDownloadTest, AnErrorStatusFailsAndLeavesThePartialFile) {
    RangeServer files{content(100)};
    files.forcedStatus = 404;
    writeFile(destination, "partial", 0600);
    TestHTTPServer server([&](const ReceivedRequest& r, ServerConnection& c) { files.handle(r, c); });
    auto outcome = download({HTTPRequest{.url = server.url("/missing")}, destination});
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error().code(), HTTPError::Code::unacceptableStatus);
    EXPECT_EQ(outcome.result.error().statusCode(), 404);
    EXPECT_EQ(outcome.result.error().description(), "The server answered with status 404.");
    EXPECT_EQ(readFile(destination), "partial");
}

TEST_F(CurlHTTPDownloadTest, AFileThatIsAlreadyCompleteSucceeds) {
    RangeServer files{content(4096)};
    writeFile(destination, files.body, 0600);
    TestHTTPServer server([&](const ReceivedRequest& r, ServerConnection& c) { files.handle(r, c); });
    auto outcome = download({HTTPRequest{.url = server.url("/model")}, destination});
    ASSERT_TRUE(outcome.result) << outcome.result.error().description();
    EXPECT_EQ(outcome.result->fileSize, 4096u);
    EXPECT_EQ(readFile(destination), files.body);
}

TEST_F(CurlHTTPDownloadTest, ACutConnectionKeepsTheBytesForAResume) {
    const std::string body = content(20000);
    TestHTTPServer cutting([&](const ReceivedRequest&, ServerConnection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: 20000\r\nConnection: close\r\n\r\n");
        connection.write(std::string_view(body).substr(0, 8000));
    });
    auto first = download({HTTPRequest{.url = cutting.url("/model")}, destination});
    ASSERT_FALSE(first.result);
    EXPECT_EQ(first.result.error().code(), HTTPError::Code::networkConnectionLost);
    EXPECT_EQ(readFile(destination), body.substr(0, 8000));

    RangeServer files{body};
    TestHTTPServer server([&](const ReceivedRequest& r, ServerConnection& c) { files.handle(r, c); });
    auto second = download({HTTPRequest{.url = server.url("/model")}, destination});
    ASSERT_TRUE(second.result);
    EXPECT_TRUE(second.result->resumed);
    EXPECT_EQ(readFile(destination), body);
}

TEST_F(CurlHTTPDownloadTest, DoesNotWriteThroughASymbolicLink) {
    RangeServer files{content(100)};
    std::filesystem::path target = folder / "elsewhere";
    writeFile(target, "keep", 0600);
    std::filesystem::create_symlink(target, destination);
    TestHTTPServer server([&](const ReceivedRequest& r, ServerConnection& c) { files.handle(r, c); });
    auto outcome = download({HTTPRequest{.url = server.url("/model")}, destination, false});
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error().code(), HTTPError::Code::cannotWriteToFile);
    EXPECT_EQ(readFile(target), "keep");
}

// Sends `announced` as the length (none: chunked) and then a body that never
// ends, until the client goes or 64 MiB have gone out.
void sendEndlessly(ServerConnection& connection, std::optional<std::size_t> announced) {
    const std::string block(64 * 1024, 'z');
    if (announced) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(*announced) +
                         "\r\nConnection: close\r\n\r\n");
        for (std::size_t sent = 0; sent < 64u * 1024 * 1024 && connection.write(block); sent += block.size()) {}
        return;
    }
    connection.startChunked(200, {});
    for (std::size_t sent = 0; sent < 64u * 1024 * 1024 && connection.chunk(block); sent += block.size()) {}
}

TEST_F(CurlHTTPDownloadTest, ABodyLargerThanTheKnownSizeStopsExactlyThere) {
    constexpr std::uint64_t expected = 614400;
    struct Case {
        const char* name;
        std::optional<std::size_t> announced;
        std::optional<std::uint64_t> fileSize;  // none: nothing written
        bool succeeds;
    } cases[] = {
        {"endless chunked body", std::nullopt, expected, false},
        {"announced length beyond the size", std::size_t{2} << 30, std::nullopt, false},
        // The announced length ends the body; what follows is not read.
        {"announced length right, more bytes follow", expected, expected, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(destination);
        TestHTTPServer server([&](const ReceivedRequest&, ServerConnection& connection) {
            sendEndlessly(connection, c.announced);
        });
        HTTPDownloadRequest request{HTTPRequest{.url = server.url("/model")}, destination};
        request.maxFileBytes = expected;
        auto outcome = download(std::move(request));
        EXPECT_EQ(outcome.result.has_value(), c.succeeds);
        if (!c.succeeds && !outcome.result) {
            EXPECT_EQ(outcome.result.error().code(), HTTPError::Code::responseTooLarge);
        }
        EXPECT_EQ(std::filesystem::exists(destination), c.fileSize.has_value());
        if (c.fileSize) {
            EXPECT_EQ(std::filesystem::file_size(destination), *c.fileSize);
        }
    }
}

TEST_F(CurlHTTPDownloadTest, WritesOnlyToARegularFile) {
    RangeServer files{content(100)};
    TestHTTPServer server([&](const ReceivedRequest& r, ServerConnection& c) { files.handle(r, c); });
    ASSERT_EQ(::mkfifo(destination.c_str(), 0600), 0);
    auto outcome = download({HTTPRequest{.url = server.url("/model")}, destination});
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error().code(), HTTPError::Code::cannotWriteToFile);
}

}  // namespace
}  // namespace dravel::platform

#include "Dravel/models/Aria2DownloadService.h"
#include "Dravel/models/ModelDiskSpace.h"
#include "Dravel/models/ModelDownloadState.h"
#include "Dravel/models/ModelHubAddress.h"
#include "Dravel/models/ModelTransferTable.h"
#include "Dravel/models/catalog/DownloadableRuntimeModel.h"
#include "Dravel/models/catalog/ModelFileName.h"
#include "Dravel/runtime/BundledRuntimeLocator.h"

#include "Platform/linux/CurlHTTPClient.h"
#include "Platform/linux/PosixProcessLauncher.h"
#include "Platform/runloop/Executor.h"
#include "tests/support/http/TestHTTPServer.h"

#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count (its allocator interface; GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include <thread>

namespace dravel {
namespace {

TEST(DownloadableRuntimeModelTest, CatalogueAddressesAndDisplayNames) {
    const auto& catalog = DownloadableRuntimeModel::catalog();
    ASSERT_EQ(catalog.size(), 4u);
    EXPECT_TRUE(catalog[2].id().ends_with("/resolve/main/gemma-4-E2B.i1-Q6_K.gguf?download=true"));
    for (const auto& model : catalog) {
        EXPECT_FALSE(model.expectedSizeBytes);
        EXPECT_FALSE(model.sha256);
        EXPECT_EQ(BundledRuntimeLocator::catalogueDisplayName(model.filename), model.displayName);
    }
    EXPECT_EQ(DownloadableRuntimeModel::displayNameForFilename("GEMMA-4-E4B.I1-Q4_K_M.GGUF"), "GEMMA-4-E4B.I1-Q4_K_M.GGUF");
    EXPECT_EQ(DownloadableRuntimeModel::displayNameForFilename(""), "");
    auto renamed = catalog[1];
    renamed.displayName = "other";
    EXPECT_NE(renamed, catalog[1]);
    EXPECT_EQ(renamed.id(), catalog[1].id());
    const std::vector<DownloadableRuntimeModel>* seen[2] = {};
    std::thread a([&] { seen[0] = &DownloadableRuntimeModel::catalog(); });
    std::thread b([&] { seen[1] = &DownloadableRuntimeModel::catalog(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
}

TEST(ModelFileNameTest, OnlyOneVisibleComponentIsValid) {
    for (const char* good : {"model.gguf", "Qwen3.5-2B-Base.i1-Q4_K_M.gguf", "a b.gguf", "mod\u00e8le-\u6a21\u578b.gguf"})
        EXPECT_TRUE(ModelFileName::isValid(good)) << good;
    for (std::string bad : {std::string(), std::string("."), std::string(".."), std::string(".hidden"),
                            std::string("a/b"), std::string("a\\b"), std::string("a\0b", 3), std::string("a\nb"),
                            std::string(256, 'x'),
                            // Bidirectional controls: "model\u202Efugg.exe" shows as "modelexe.gguf".
                            std::string("model\u202Efugg.exe"), std::string("model\u2066x\u2069.gguf"),
                            std::string("model\u200F.gguf"), std::string("model\u061C.gguf"),
                            // C1 controls, invisible format characters, separators, bytes that are no UTF-8.
                            std::string("model\u0085.gguf"), std::string("model\u009B.gguf"),
                            std::string("mo\u200Bdel.gguf"), std::string("model\u2028.gguf"), std::string("mod\xC3l.gguf"),
                            std::string("\xEF\xBB\xBFmodel.gguf")})
        EXPECT_FALSE(ModelFileName::isValid(bad)) << bad;
}

TEST(ModelDiskSpaceTest, SizesAndRoomInTheUsersWords) {
    EXPECT_EQ(ModelDiskSpace::implausibleSize("m.gguf", 4'500'000'000), std::nullopt);
    EXPECT_EQ(ModelDiskSpace::implausibleSize("m.gguf", 0),
              "m.gguf is said to be 0 bytes long, which no model file can be, so it was not downloaded.");
    EXPECT_EQ(ModelDiskSpace::implausibleSize("m.gguf", (std::int64_t{64} << 30) + 1),
              "m.gguf is said to be 68719476737 bytes long, more than any model file (at most 64.0 GB), so it was not "
              "downloaded.");
    EXPECT_EQ(ModelDiskSpace::formatted(std::uint64_t{3} << 29), "1.5 GB");
    EXPECT_EQ(ModelDiskSpace::formatted(500u << 20), "500 MB");

    const auto folder = std::filesystem::temp_directory_path() / ("dravel-space-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto partial = folder / "m.gguf";
    std::ofstream(partial, std::ios::binary) << std::string(1u << 20, 'p');
    const std::uint64_t present = ModelDiskSpace::bytesOnDisk(partial);
    EXPECT_GE(present, 1u << 20);
    std::uint64_t available = 0;
    ModelDiskSpace space(folder, [&](const std::filesystem::path& where) {
        EXPECT_EQ(where, folder);
        return std::optional(available);
    });
    const std::uint64_t total = std::uint64_t{2} << 30;
    // What is on disk already counts; the reserve is always kept.
    available = total - present + ModelDiskSpace::reserveBytes;
    EXPECT_EQ(space.shortfall("m.gguf", total, partial), std::nullopt);
    available -= 1;
    const auto lack = space.shortfall("m.gguf", total, partial);
    ASSERT_TRUE(lack);
    EXPECT_TRUE(lack->starts_with("There is not enough free space for m.gguf: it needs 3.0 GB")) << *lack;
    available = 512u << 20;
    EXPECT_EQ(space.shortfall("m.gguf", std::nullopt, partial),
              "The disk of the models folder is nearly full, with 512 MB free, so m.gguf was not downloaded: a "
              "download of unknown size needs more than 1.0 GB free. Free some space and try again.");
    ModelDiskSpace unknown(folder, [](const std::filesystem::path&) { return std::optional<std::uint64_t>(); });
    EXPECT_EQ(unknown.shortfall("m.gguf", total, partial), std::nullopt);
    std::filesystem::remove_all(folder);
}

TEST(ModelDownloadStateTest, StatusTexts) {
    struct Case {
        ModelDownloadState state;
        std::string text;
    } cases[] = {
        {ModelDownloadState::downloading(0.425), "Downloading 43%"},
        {ModelDownloadState::downloading(0.005), "Downloading 1%"},
        {ModelDownloadState::downloading(std::nullopt, "1 MB/s"), "Downloading"},
        {ModelDownloadState::downloading(0.5, std::nullopt, "4m"), "Downloading 50%"},
        {ModelDownloadState::downloading(0.5, "1.2 MB/s"), "Downloading 50% (1.2 MB/s)"},
        {ModelDownloadState::downloading(0.5, "1.2 MB/s", "4m 51s"), "Downloading 50% (1.2 MB/s \u00B7 ETA 4m 51s)"},
        {ModelDownloadState::paused(1.0), "Paused (100%)"},
        {ModelDownloadState::paused(std::nullopt), "Paused"},
        {ModelDownloadState::failed("boom"), "boom"},
        {ModelDownloadState::idle(), "Not installed"},
        {ModelDownloadState::downloaded(), "Installed"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.state.statusText(), c.text);
}

DownloadableRuntimeModel hubFile(std::string name, std::string url) {
    return DownloadableRuntimeModel{name, name, std::move(url), 1, {}, {}};
}

TEST(ModelTransferTableTest, StartPauseCancelFinishAndClashes) {
    ModelTransferTable table;
    const auto& catalogue = DownloadableRuntimeModel::catalog()[2];
    EXPECT_EQ(table.start(catalogue, false).result, ModelTransferTable::StartResult::started);
    EXPECT_EQ(table.start(catalogue, true).result, ModelTransferTable::StartResult::alreadyRunning);
    table.applyProgress(catalogue.id(), 1.3, "1 MB/s", std::nullopt);
    EXPECT_TRUE(table.requestPause(catalogue.id()));
    table.finish(catalogue.id(), {ModelTransferTable::Finish::Kind::paused, {}}, false);
    EXPECT_EQ(table.state(catalogue.id()), ModelDownloadState::paused(1.0));

    // Same file name, other letter case and composition, other address: blocked.
    auto clash = hubFile("GEMMA-4-E2B.i1-Q6_K.gguf", "https://example.test/x");
    auto outcome = table.start(clash, false);
    EXPECT_EQ(outcome.result, ModelTransferTable::StartResult::blocked);
    EXPECT_EQ(outcome.blockedBy, catalogue);
    EXPECT_TRUE(table.state(clash.id())->message.starts_with("Another source is already downloading "));

    EXPECT_EQ(table.start(catalogue, false).result, ModelTransferTable::StartResult::started);
    EXPECT_EQ(table.state(catalogue.id()), ModelDownloadState::downloading(1.0));
    EXPECT_TRUE(table.requestCancel(catalogue.id()));
    EXPECT_TRUE(table.requestPause(catalogue.id()));
    EXPECT_EQ(table.transfers().at(catalogue.id()).phase.running.stopIntent, DownloadStopIntent::cancel);
    table.finish(catalogue.id(), {ModelTransferTable::Finish::Kind::cancelled, {}}, false);
    EXPECT_EQ(table.state(catalogue.id()), ModelDownloadState::idle());
    EXPECT_FALSE(table.transfers().at(catalogue.id()).model);
    EXPECT_FALSE(table.requestPause(catalogue.id()));
}

TEST(ModelTransferTableTest, ReconcileFollowsTheFilesOnDisk) {
    ModelTransferTable table;
    const auto& catalogue = DownloadableRuntimeModel::catalog()[0];
    auto hub = hubFile("hub.gguf", "https://example.test/hub.gguf");
    table.start(hub, false);
    table.finish(hub.id(), {ModelTransferTable::Finish::Kind::completed, {}}, true);
    table.reconcile(DownloadableRuntimeModel::catalog(), {catalogue.filename, "hub.gguf"});
    EXPECT_EQ(table.state(catalogue.id()), ModelDownloadState::downloaded());
    EXPECT_EQ(table.state(hub.id()), ModelDownloadState::downloaded());
    table.reconcile(DownloadableRuntimeModel::catalog(), {});
    EXPECT_EQ(table.state(catalogue.id()), ModelDownloadState::idle());
    EXPECT_EQ(table.state(hub.id()), std::nullopt);
}

TEST(Aria2DownloadServiceTest, ProgressReadouts) {
    auto progress = Aria2DownloadService::parseProgressLine("[#2089b0 400KiB/33MiB(1%) CN:1 DL:115KiB ETA:4m51s]");
    ASSERT_TRUE(progress);
    EXPECT_EQ(*progress, (Aria2Progress{0.01, "115 KB/s", "4m 51s", 1}));
    EXPECT_EQ(Aria2DownloadService::parseProgressLine("[#1 1MiB/1MiB(100%)]"), (Aria2Progress{1.0, {}, {}, {}}));
    EXPECT_FALSE(Aria2DownloadService::parseProgressLine("[#1 400KiB/0B CN:1]"));
    EXPECT_FALSE(Aria2DownloadService::parseProgressLine("x [#1 1MiB/2MiB(50%)]"));
    EXPECT_EQ(Aria2DownloadService::parseProgressLine("[#1 1/2(5%) ETA:1h5m]")->etaFormatted, "1h 5m");
    struct Speed {
        const char* raw;
        const char* shown;
    } speeds[] = {{"1.5GiB", "1.5 GB/s"}, {"980B", "980 B/s"}, {"12Kb", "12Kb/s"}, {"3MiB", "3 MB/s"}};
    for (const auto& s : speeds) EXPECT_EQ(Aria2DownloadService::formatSpeed(s.raw), s.shown);
}

TEST(Aria2DownloadServiceTest, CommandLineIgnoresUserConfigurationAndFollowsNothing) {
    auto arguments = Aria2DownloadService::makeArguments("https://h/x.gguf", "x.gguf", "/models/.aria2-staging-1-x",
                                                         "http://127.0.0.1:4321", 7200);
    for (const char* expected : {"--no-conf", "--follow-metalink=false", "--follow-torrent=false", "-c",
                                 "--auto-file-renaming=false", "--file-allocation=none",
                                 "--all-proxy=http://127.0.0.1:4321", "--proxy-method=tunnel", "--stop=7200",
                                 "--dir=/models/.aria2-staging-1-x", "--out=x.gguf"})
        EXPECT_NE(std::ranges::find(arguments, expected), arguments.end()) << expected;
    // Nothing goes around the gate.
    EXPECT_TRUE(std::ranges::none_of(arguments, [](const std::string& a) { return a.starts_with("--no-proxy"); }));
    EXPECT_EQ(arguments.back(), "https://h/x.gguf");
    // A run may go on as long as a slow line needs for the whole file, an hour at least.
    EXPECT_EQ(Aria2DownloadService::deadlineSeconds(1000), 3600u);
    EXPECT_EQ(Aria2DownloadService::deadlineSeconds(std::uint64_t{8} << 30), (std::uint64_t{8} << 30) / (64 * 1024));
}

TEST(Aria2DownloadServiceTest, ExitStatusesReadAsWhatHappened) {
    using Status = platform::ProcessExitStatus;
    struct Case {
        Status status;
        std::string errorText;
        std::string message;
    } cases[] = {
        {{Status::Kind::exited, 3}, "", "The file was not found on the server. (aria2c exit status 3)"},
        {{Status::Kind::exited, 8}, "",
         "The server cannot continue a partial download, which this download needed. (aria2c exit status 8)"},
        {{Status::Kind::exited, 9}, "", "There is not enough disk space for the model. (aria2c exit status 9)"},
        {{Status::Kind::exited, 19}, "", "The server's name could not be resolved. (aria2c exit status 19)"},
        {{Status::Kind::exited, 1}, "  some detail\nthe last line \n",
         "aria2c stopped: the last line (aria2c exit status 1)"},
        {{Status::Kind::exited, 1}, " ", "aria2c stopped with an unknown error. (aria2c exit status 1)"},
        {{Status::Kind::exited, 77}, "", "aria2c stopped with an unknown error. (aria2c exit status 77)"},
        {{Status::Kind::signalled, 0, 9}, "", "aria2c was stopped by signal 9 before the download finished."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Aria2DownloadService::failureMessage(c.status, c.errorText), c.message) << c.status.code;
}

TEST(Aria2DownloadServiceTest, ReservesOnlyTheSpaceOfWhatHasArrived) {
    auto executable = Aria2DownloadService::locateExecutable("");
    if (!executable) GTEST_SKIP() << "aria2c is not installed";
    constexpr std::size_t announced = 256u << 20;
    constexpr std::size_t sent = 1u << 20;
    testing::TestHTTPServer server([&](const testing::ReceivedRequest&, testing::ServerConnection& connection) {
        connection.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(announced) +
                         "\r\nConnection: close\r\n\r\n" + std::string(sent, 'g'));
        connection.waitForPeerClose(std::chrono::seconds(20));
    });
    auto folder = std::filesystem::temp_directory_path() / ("dravel-aria2-space-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    platform::ManualClock clock;
    platform::PosixProcessLauncher launcher{clock};
    platform::ThreadPoolExecutor executor{1};
    platform::CurlHTTPClient http{executor, clock};
    Aria2DownloadService service(launcher, http, nullptr);
    std::promise<std::expected<std::filesystem::path, DownloadOutcome>> ended;
    service.start(*executable, server.url("/big.gguf"), "big.gguf", folder, std::nullopt,
                  ModelDiskSpace::maximumModelBytes, false,
                  [&](std::expected<std::filesystem::path, DownloadOutcome> result) { ended.set_value(result); });
    auto allocated = [&] {
        struct stat info {};
        return ::stat((folder / "big.gguf").c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_blocks) * 512 : 0;
    };
    // aria2c is a real program: wait (in real time, bounded) for its writes.
    for (int i = 0; i < 1000 && allocated() < sent; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(allocated(), sent);
    EXPECT_LT(allocated(), 16u << 20);
    service.requestStop(DownloadStopIntent::cancel);
    auto future = ended.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(future.get(), std::unexpected(DownloadOutcome::cancelled()));
    std::filesystem::remove_all(folder);
}

TEST(Aria2DownloadServiceTest, ARedirectToAnyOtherHostGoesNowhere) {
    auto executable = Aria2DownloadService::locateExecutable("");
    if (!executable) GTEST_SKIP() << "aria2c is not installed";
    testing::TestHTTPServer forbidden([](const testing::ReceivedRequest&, testing::ServerConnection& connection) {
        connection.respond(200, {}, "a secret of the local network");
    }, 0, "127.0.0.2");
    ASSERT_TRUE(forbidden.bound());
    const std::string elsewhere = "127.0.0.2:" + std::to_string(forbidden.port());
    auto folder = std::filesystem::temp_directory_path() / ("dravel-aria2-redirect-" + std::to_string(::getpid()));
    platform::ManualClock clock;
    platform::PosixProcessLauncher launcher{clock};
    platform::ThreadPoolExecutor executor{1};
    platform::CurlHTTPClient http{executor, clock};
    for (const std::string& location : {"http://" + elsewhere + "/x.gguf", "ftp://" + elsewhere + "/x.gguf"}) {
        SCOPED_TRACE(location);
        // The address it was given answers with a redirect after all.
        testing::TestHTTPServer source([&](const testing::ReceivedRequest&, testing::ServerConnection& connection) {
            connection.respond(302, {{"Location", location}}, "");
        });
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Aria2DownloadService service(launcher, http, nullptr);
        std::promise<std::expected<std::filesystem::path, DownloadOutcome>> ended;
        service.start(*executable, source.url("/x.gguf"), "x.gguf", folder, std::nullopt,
                      ModelDiskSpace::maximumModelBytes, false,
                      [&](std::expected<std::filesystem::path, DownloadOutcome> result) { ended.set_value(result); });
        auto future = ended.get_future();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const auto result = future.get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, DownloadOutcome::Kind::failed);
        EXPECT_NE(result.error().message.find("The server sent the download on to another address ("),
                  std::string::npos)
            << result.error().message;
    }
    EXPECT_EQ(forbidden.connectionCount(), 0u);
    std::filesystem::remove_all(folder);
}

// Heap bytes the program holds now (freed blocks kept back by the address
// sanitizer do not count).
std::size_t heapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

TEST(Aria2DownloadServiceTest, OutputWithoutLineBreaksIsNeverHeldWhole) {
    // A stand-in for aria2c: one readout, then 64 MiB without a line break.
    auto folder = std::filesystem::temp_directory_path() / ("dravel-aria2-output-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto fake = folder / "aria2c";
    std::ofstream(fake) << "#!/bin/sh\n"
                           "echo '[#1 1MiB/2MiB(50%)]'\n"
                           "head -c 67108864 /dev/zero | tr '\\0' x\n";
    std::filesystem::permissions(fake, std::filesystem::perms(0700));
    platform::ManualClock clock;
    platform::PosixProcessLauncher launcher{clock};
    std::mutex mutex;
    std::vector<Aria2Progress> readouts;
    platform::ThreadPoolExecutor executor{1};
    platform::CurlHTTPClient http{executor, clock};
    Aria2DownloadService service(launcher, http, [&](const Aria2Progress& progress) {
        std::lock_guard lock(mutex);
        readouts.push_back(progress);
    });
    const std::size_t before = heapBytesInUse();
    std::promise<std::expected<std::filesystem::path, DownloadOutcome>> ended;
    service.start(fake, "http://127.0.0.1:9/x.gguf", "x.gguf", folder, std::nullopt, ModelDiskSpace::maximumModelBytes,
                  false, [&](std::expected<std::filesystem::path, DownloadOutcome> result) { ended.set_value(result); });
    auto future = ended.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(future.get(), folder / "x.gguf");
    EXPECT_LT(heapBytesInUse(), before + (8u << 20));
    std::lock_guard lock(mutex);
    EXPECT_EQ(readouts, (std::vector<Aria2Progress>{{0.5, {}, {}, {}}}));
    std::filesystem::remove_all(folder);
}

TEST(ModelHubAddressTest, IdsAreCheckedAndPathSegmentsEncoded) {
    EXPECT_EQ(ModelHubAddress::downloadURL("https://hub.test", "owner/name", "quant/Model Q4_K_M.gguf"),
              "https://hub.test/owner/name/resolve/main/quant/Model%20Q4_K_M.gguf?download=true");
    EXPECT_EQ(ModelHubAddress::downloadURL("https://hub.test", "owner/name", "a?b#c.gguf"),
              "https://hub.test/owner/name/resolve/main/a%3Fb%23c.gguf?download=true");
    for (const char* bad : {"owner", "owner/name/extra", "../name", "owner/..", "own er/name", "owner/na%2Fme", ""})
        EXPECT_FALSE(ModelHubAddress::isValidRepoId(bad)) << bad;
    for (const char* bad : {"../x.gguf", "a//b.gguf", "a/./b", ""})
        EXPECT_FALSE(ModelHubAddress::downloadURL("https://hub.test", "owner/name", bad)) << bad;
    auto parsed = ModelHubAddress::parseDownloadURL(
        "https://hub.test/owner/name/resolve/main/quant/Model%20Q4.gguf?download=true", "https://hub.test");
    EXPECT_EQ(parsed, (ModelHubFileReference{"owner/name", "quant/Model Q4.gguf"}));
    EXPECT_FALSE(ModelHubAddress::parseDownloadURL("https://other.test/owner/name/resolve/main/x.gguf", "https://hub.test"));
}

}  // namespace
}  // namespace dravel

#include "Dravel/models/ModelDownloadManager.h"
#include "FakeModelHub.h"

#include "Platform/linux/CurlHTTPClient.h"
#include "Platform/linux/PosixProcessLauncher.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using testing::FakeModelHub;
using testing::fakeGGUF;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> hiddenEntries(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with(".")) out.push_back(it->path().filename().string());
    return out;
}

class ModelDownloadManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("dravel-models-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        folder = root / "LlamaRuntime";
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        manager.reset();
        if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
        std::filesystem::remove_all(root);
    }

    void makeManager(bool aria2 = false, ModelDiskSpace::AvailableBytes availableBytes = {}) {
        manager.reset();
        ModelDownloadManager::Dependencies deps{loop, http, hub};
        deps.processes = &processes;
        deps.openPanel = &panel;
        deps.runtimeDirectory = folder;
        deps.availableBytes = std::move(availableBytes);
        if (aria2) deps.locateAria2 = [] { return Aria2DownloadService::locateExecutable(""); };
        manager = std::make_unique<ModelDownloadManager>(std::move(deps));
        manager->onModelDirectoryChanged = [this] { ++directoryChanges; };
    }

    DownloadableRuntimeModel hubModel() const {
        return DownloadableRuntimeModel{FakeModelHub::file, FakeModelHub::file, fake.fileURL(), 0.001, {}, {}};
    }

    // The backends this machine has: the HTTP client, and aria2c when installed.
    static std::vector<bool> backends() {
        std::vector<bool> out{false};
        if (Aria2DownloadService::locateExecutable("")) out.push_back(true);
        return out;
    }

    bool settled(const DownloadableRuntimeModel& model) {
        return loop.runUntil([&] {
            auto kind = manager->state(model).kind;
            return !manager->hasLiveTransfer(model) && kind != ModelDownloadState::Kind::downloading;
        });
    }

    FakeModelHub fake;
    platform::ManualClock clock;
    platform::RunLoop loop{clock, 2};
    platform::ThreadPoolExecutor httpExecutor{2};
    platform::CurlHTTPClient http{httpExecutor, clock};
    platform::PosixProcessLauncher processes{clock};
    HuggingFaceAPIClient hub{http, loop, fake.origin()};
    platform::ui::OpenPanel panel;
    std::filesystem::path root, folder;
    bool mounted = false;
    int directoryChanges = 0;
    std::unique_ptr<ModelDownloadManager> manager;
};

TEST_F(ModelDownloadManagerTest, DownloadsAHubFileThroughARedirectVerifiesAndInstallsIt) {
    for (bool aria2 : {false, true}) {
        if (aria2 && !Aria2DownloadService::locateExecutable("")) continue;
        std::filesystem::remove(folder / FakeModelHub::file);
        makeManager(aria2);
        auto model = hubModel();
        manager->download(model);
        ASSERT_TRUE(settled(model));
        EXPECT_EQ(manager->state(model), ModelDownloadState::downloaded()) << manager->state(model).statusText();
        EXPECT_EQ(readFile(folder / FakeModelHub::file), fake.body());
        EXPECT_TRUE(manager->installedModelFilenames().contains(FakeModelHub::file));
        EXPECT_TRUE(hiddenEntries(folder).empty());
    }
    EXPECT_GE(directoryChanges, 1);
}

TEST_F(ModelDownloadManagerTest, BadBodiesEndFailedWithNothingInstalledAndOtherModelsKept) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<DownloadableRuntimeModel()> model;
        std::string messageStart;
    } cases[] = {
        {"corrupted body", [&] { fake.serveInstead(fakeGGUF(600 * 1024, 'k')); }, [&] { return hubModel(); },
         "Downloaded file's checksum ("},
        {"truncated body", [&] { fake.serveInstead(fakeGGUF(500 * 1024)); }, [&] { return hubModel(); },
         "Downloaded file is 512000 bytes; expected 614400."},
        {"HTML page", [] {},
         [&] {
             return DownloadableRuntimeModel{FakeModelHub::file, "page", fake.origin() + "/files/page.gguf", 0, {}, {}};
         },
         "Downloaded file page is not a GGUF model."},
    };
    for (const auto& c : cases) {
        fake.setBody(fakeGGUF(600 * 1024), "\"v1\"");
        std::ofstream(folder / "other.gguf") << "the user's other model";
        makeManager();
        c.arrange();
        auto model = c.model();
        manager->download(model);
        ASSERT_TRUE(settled(model)) << c.name;
        auto state = manager->state(model);
        EXPECT_EQ(state.kind, ModelDownloadState::Kind::failed) << c.name;
        EXPECT_TRUE(state.message.starts_with(c.messageStart)) << c.name << ": " << state.message;
        EXPECT_FALSE(std::filesystem::exists(folder / FakeModelHub::file)) << c.name;
        EXPECT_EQ(readFile(folder / "other.gguf"), "the user's other model") << c.name;
        EXPECT_TRUE(hiddenEntries(folder).empty()) << c.name;
    }
}

TEST_F(ModelDownloadManagerTest, ADroppedConnectionAndARestartResumeToAVerifiedFile) {
    makeManager();
    auto model = hubModel();
    fake.dropNextAfter(200 * 1024);
    manager->download(model);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(manager->state(model).kind, ModelDownloadState::Kind::failed);
    EXPECT_FALSE(std::filesystem::exists(folder / FakeModelHub::file));

    const auto failure = manager->state(model);

    // A new run of the program lists the transfer as it ended: failed, with
    // its retry, which continues the partial file.
    makeManager();
    EXPECT_EQ(manager->state(model), failure);
    manager->download(model);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(manager->state(model), ModelDownloadState::downloaded()) << manager->state(model).statusText();
    EXPECT_TRUE(fake.rangeRequested());
    EXPECT_EQ(readFile(folder / FakeModelHub::file), fake.body());
}

TEST_F(ModelDownloadManagerTest, AChangedUpstreamFileIsNeverSplicedOntoAnOldPartial) {
    // With a new validator the download starts over; with the same validator
    // (a server that lies) the digest rejects the spliced file.
    for (bool sameValidator : {false, true}) {
        std::filesystem::remove(folder / FakeModelHub::file);
        fake.setBody(fakeGGUF(600 * 1024), "\"v1\"");
        makeManager();
        auto model = hubModel();
        fake.dropNextAfter(200 * 1024);
        manager->download(model);
        ASSERT_TRUE(settled(model));
        fake.setBody(fakeGGUF(600 * 1024, 'q'), sameValidator ? "\"v1\"" : "\"v2\"");
        manager->download(model);
        ASSERT_TRUE(settled(model));
        auto state = manager->state(model);
        if (sameValidator) {
            EXPECT_EQ(state.kind, ModelDownloadState::Kind::failed);
            EXPECT_TRUE(state.message.starts_with("Downloaded file's checksum")) << state.message;
            EXPECT_FALSE(std::filesystem::exists(folder / FakeModelHub::file));
            EXPECT_TRUE(hiddenEntries(folder).empty());
        } else {
            EXPECT_EQ(state, ModelDownloadState::downloaded()) << state.statusText();
            EXPECT_EQ(readFile(folder / FakeModelHub::file), fake.body());
        }
    }
}

TEST_F(ModelDownloadManagerTest, AServerThatClaimsMoreThanItSendsEndsFailed) {
    makeManager();
    fake.lieAboutLength(true);
    auto model = hubModel();
    manager->download(model);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(manager->state(model).kind, ModelDownloadState::Kind::failed);
    EXPECT_FALSE(std::filesystem::exists(folder / FakeModelHub::file));
}

TEST_F(ModelDownloadManagerTest, AFullDiskEndsFailedWithNothingInstalled) {
    mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
    if (!mounted) {
        // Without a tmpfs, a folder where the partial file belongs makes the
        // write fail the same way.
        auto model = hubModel();
        ModelStagingArea area(folder);
        std::filesystem::create_directories(area.stagingFolder(model, ModelStagingArea::Backend::http) /
                                            FakeModelHub::file / "blocker");
    }
    makeManager();
    auto model = hubModel();
    manager->download(model);
    ASSERT_TRUE(settled(model));
    auto state = manager->state(model);
    EXPECT_EQ(state.kind, ModelDownloadState::Kind::failed);
    // A disk this small is refused before anything is written.
    if (mounted) EXPECT_TRUE(state.message.starts_with("There is not enough free space for model-q4.gguf")) << state.message;
    else EXPECT_EQ(state.message, "The model file could not be written (the disk may be full).");
    EXPECT_FALSE(std::filesystem::exists(folder / FakeModelHub::file));
    if (mounted) EXPECT_TRUE(hiddenEntries(folder).empty());
}

TEST_F(ModelDownloadManagerTest, PauseKeepsThePartialFileAndCancelRemovesIt) {
    makeManager();
    fake.stallAfter(100 * 1024);
    auto model = hubModel();
    manager->download(model);
    ASSERT_TRUE(loop.runUntil([&] { return fake.server().requests().size() >= 4; }));
    manager->pause(model);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(manager->state(model).kind, ModelDownloadState::Kind::paused);
    EXPECT_EQ(hiddenEntries(folder).size(), 1u);
    manager->cancel(model);
    EXPECT_EQ(manager->state(model), ModelDownloadState::idle());
    EXPECT_TRUE(hiddenEntries(folder).empty());
}

TEST_F(ModelDownloadManagerTest, FileNamesThatAreNotOneVisibleComponentAreRefused) {
    makeManager();
    for (const std::string& name : std::vector<std::string>{"..", ".hidden.gguf", "a/b.gguf", std::string("a\0b.gguf", 8)}) {
        DownloadableRuntimeModel model{name, name, fake.origin() + "/x/" + std::to_string(name.size()), 0, {}, {}};
        manager->download(model);
        ASSERT_TRUE(settled(model));
        EXPECT_EQ(manager->state(model), ModelDownloadState::failed("The model filename is not valid."));
    }
    manager->deleteModel("../LlamaRuntime");
    EXPECT_TRUE(std::filesystem::exists(folder));
    EXPECT_TRUE(hiddenEntries(folder).empty());
}

TEST_F(ModelDownloadManagerTest, LaunchSweepsLeftoversOfEarlierRuns) {
    std::ofstream(folder / ".import-1234") << "x";
    std::ofstream(folder / "m.gguf.staging-ABCD") << "x";
    std::filesystem::create_directories(folder / ".download-staging-000000000000-m.gguf");
    makeManager();
    EXPECT_TRUE(hiddenEntries(folder).empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "m.gguf.staging-ABCD"));
}

TEST_F(ModelDownloadManagerTest, ImportsChosenGGUFFilesWithoutReplacingExistingOnes) {
    auto sources = root / "sources";
    std::filesystem::create_directories(sources);
    std::ofstream(sources / "new.gguf", std::ios::binary) << fakeGGUF(4096);
    std::ofstream(sources / "existing.gguf", std::ios::binary) << fakeGGUF(4096);
    std::ofstream(sources / "notes.gguf") << "not a model";
    std::ofstream(sources / "readme.txt") << "not a model file name";
    std::ofstream(folder / "existing.gguf") << "the user's own";
    makeManager();
    panel.setResponder([&](const platform::ui::OpenPanelConfiguration& configuration) {
        EXPECT_TRUE(configuration.allowsMultipleSelection);
        EXPECT_EQ(configuration.prompt, "Import");
        return platform::ui::OpenPanelResult{true,
                                             {sources / "new.gguf", sources / "existing.gguf", sources / "notes.gguf",
                                              folder / "existing.gguf", sources / "readme.txt"}};
    });
    manager->importModel();
    ASSERT_TRUE(loop.runUntil([&] { return directoryChanges == 1; }));
    EXPECT_EQ(readFile(folder / "new.gguf"), fakeGGUF(4096));
    EXPECT_EQ(readFile(folder / "existing.gguf"), "the user's own");
    EXPECT_FALSE(std::filesystem::exists(folder / "notes.gguf"));
    // The refused files are named with what to do; the one kept is not.
    EXPECT_EQ(manager->importProblems.get(),
              (std::vector<std::string>{"\u201cnotes.gguf\u201d was not imported: it is not a GGUF model. Choose a "
                                        "model file in the GGUF format, such as one from the model hub.",
                                        "\u201creadme.txt\u201d was not imported: only model files whose names end "
                                        "in .gguf can be."}));
    EXPECT_TRUE(manager->installedModelFilenames().contains("new.gguf"));
    EXPECT_TRUE(hiddenEntries(folder).empty());

    panel.setResponder([](const auto&) { return platform::ui::OpenPanelResult{}; });
    manager->importModel();
    loop.drain();
    EXPECT_EQ(directoryChanges, 1);
}

TEST_F(ModelDownloadManagerTest, ABodyThatNeverEndsStopsAtTheListedSizeAndIsDiscarded) {
    for (bool aria2 : {false, true}) {
        if (aria2 && !Aria2DownloadService::locateExecutable("")) continue;
        SCOPED_TRACE(aria2 ? "aria2c" : "HTTP client");
        FakeModelHub endless;
        endless.sendEndlessly(true);
        HuggingFaceAPIClient endlessHub{http, loop, endless.origin()};
        manager.reset();
        ModelDownloadManager::Dependencies deps{loop, http, endlessHub};
        deps.processes = &processes;
        deps.runtimeDirectory = folder;
        if (aria2) deps.locateAria2 = [] { return Aria2DownloadService::locateExecutable(""); };
        manager = std::make_unique<ModelDownloadManager>(std::move(deps));
        DownloadableRuntimeModel model{FakeModelHub::file, FakeModelHub::file, endless.fileURL(), 0.001, {}, {}};
        manager->download(model);
        ASSERT_TRUE(settled(model));
        EXPECT_EQ(manager->state(model),
                  ModelDownloadState::failed("The server sent more than the 614400 bytes this file has, so the "
                                             "download was stopped and its data discarded."));
        EXPECT_FALSE(std::filesystem::exists(folder / FakeModelHub::file));
        EXPECT_TRUE(hiddenEntries(folder).empty());
        EXPECT_LT(endless.endlessBytesSent(), 32u * 1024 * 1024);
        manager.reset();
    }
}

TEST_F(ModelDownloadManagerTest, InstalledFilesAndTheModelsFolderHaveOneModeWhicheverBackendFetched) {
    const mode_t previous = ::umask(077);
    for (bool aria2 : {false, true}) {
        if (aria2 && !Aria2DownloadService::locateExecutable("")) continue;
        SCOPED_TRACE(aria2 ? "aria2c" : "HTTP client");
        std::filesystem::remove_all(folder);
        makeManager(aria2);
        auto model = hubModel();
        manager->download(model);
        ASSERT_TRUE(settled(model));
        ASSERT_EQ(manager->state(model).kind, ModelDownloadState::Kind::downloaded) << manager->state(model).statusText();
        EXPECT_EQ(std::filesystem::status(folder / FakeModelHub::file).permissions(), std::filesystem::perms(0644));
        EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms(0755));
    }
    // A model imported from a file only its owner may read is installed alike.
    std::filesystem::remove_all(folder);
    const auto source = root / "private.gguf";
    std::ofstream(source, std::ios::binary) << fakeGGUF(4096);
    std::filesystem::permissions(source, std::filesystem::perms(0600));
    makeManager();
    panel.setResponder([&](const auto&) { return platform::ui::OpenPanelResult{true, {source}}; });
    directoryChanges = 0;
    manager->importModel();
    ASSERT_TRUE(loop.runUntil([&] { return directoryChanges == 1; }));
    EXPECT_EQ(std::filesystem::status(folder / "private.gguf").permissions(), std::filesystem::perms(0644));
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms(0755));
    ::umask(previous);
}

TEST_F(ModelDownloadManagerTest, AFileListedWithoutADigestSaysItWasNotVerified) {
    for (bool withoutDigest : {false, true}) {
        std::filesystem::remove(folder / FakeModelHub::file);
        fake.listWithoutDigest(withoutDigest);
        makeManager();
        auto model = hubModel();
        manager->download(model);
        ASSERT_TRUE(settled(model));
        auto state = manager->state(model);
        EXPECT_EQ(state.kind, ModelDownloadState::Kind::downloaded) << state.statusText();
        EXPECT_EQ(state.statusText(),
                  withoutDigest ? std::string(ModelDownloadState::unverifiedNote) : std::string("Installed"));
        // A later look at the folder keeps the note.
        manager->refreshInstalledModels();
        manager->reconcileTransferTable();
        EXPECT_EQ(manager->state(model), state);
    }
}

TEST_F(ModelDownloadManagerTest, RedirectsToThisComputerTheLocalNetworkOrAnotherSchemeFetchNothing) {
    // Whatever reaches this server, on another loopback address, counts.
    testing::TestHTTPServer forbidden([](const testing::ReceivedRequest&, testing::ServerConnection& connection) {
        connection.respond(200, {}, fakeGGUF(600 * 1024));
    }, 0, "127.0.0.2");
    ASSERT_TRUE(forbidden.bound());
    const std::string port = std::to_string(forbidden.port());
    const std::string targets[] = {
        "https://169.254.169.254/latest/model-q4.gguf", "https://127.0.0.2:" + port + "/model-q4.gguf",
        "https://localhost:" + port + "/model-q4.gguf", "http://127.0.0.2:" + port + "/model-q4.gguf",
        "ftp://127.0.0.2:" + port + "/model-q4.gguf",   "file:///etc/passwd",
    };
    for (bool aria2 : backends()) {
        for (const auto& target : targets) {
            SCOPED_TRACE(std::string(aria2 ? "aria2c: " : "HTTP client: ") + target);
            fake.redirectTo(target);
            makeManager(aria2);
            auto model = hubModel();
            manager->download(model);
            ASSERT_TRUE(settled(model));
            auto state = manager->state(model);
            EXPECT_EQ(state.kind, ModelDownloadState::Kind::failed);
            EXPECT_TRUE(state.message.starts_with(
                "Model download failed: The server sent the request on to an address it may not go to"))
                << state.message;
            EXPECT_FALSE(std::filesystem::exists(folder / FakeModelHub::file));
            EXPECT_TRUE(hiddenEntries(folder).empty());
        }
    }
    EXPECT_EQ(forbidden.connectionCount(), 0u);
}

TEST_F(ModelDownloadManagerTest, Aria2cNeverFollowsARedirectItsGetAloneReceives) {
    if (!Aria2DownloadService::locateExecutable("")) GTEST_SKIP() << "aria2c is not installed";
    // Where the redirects lead: the hub's own host on another port, and
    // another host; neither may be reached.
    testing::TestHTTPServer elsewhere([](const testing::ReceivedRequest&, testing::ServerConnection& connection) {
        connection.respond(200, {}, fakeGGUF(600 * 1024));
    });
    testing::TestHTTPServer otherHost([](const testing::ReceivedRequest&, testing::ServerConnection& connection) {
        connection.respond(200, {}, fakeGGUF(600 * 1024));
    }, 0, "127.0.0.2");
    ASSERT_TRUE(elsewhere.bound() && otherHost.bound());
    const std::string port = std::to_string(elsewhere.port());
    const std::string targets[] = {
        "ftp://127.0.0.1:" + port + "/model-q4.gguf",
        "http://127.0.0.1:" + port + "/model-q4.gguf",
        "https://127.0.0.1:" + port + "/model-q4.gguf",
        "http://127.0.0.2:" + std::to_string(otherHost.port()) + "/model-q4.gguf",
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        // The HEAD that checked the address saw the file; the GET is sent on.
        fake.redirectGetsTo(target);
        makeManager(true);
        auto model = hubModel();
        manager->download(model);
        ASSERT_TRUE(settled(model));
        auto state = manager->state(model);
        EXPECT_EQ(state.kind, ModelDownloadState::Kind::failed);
        EXPECT_NE(state.message.find("sent the download on to another address"), std::string::npos) << state.message;
        EXPECT_FALSE(std::filesystem::exists(folder / FakeModelHub::file));
        // No staging folder is left behind.
        EXPECT_TRUE(hiddenEntries(folder).empty());
    }
    EXPECT_EQ(elsewhere.connectionCount(), 0u);
    EXPECT_EQ(otherHost.connectionCount(), 0u);
    // The address itself still downloads through the gate.
    fake.redirectGetsTo("");
    makeManager(true);
    auto model = hubModel();
    manager->download(model);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(manager->state(model), ModelDownloadState::downloaded()) << manager->state(model).statusText();
}

TEST_F(ModelDownloadManagerTest, AnImpossibleListedSizeIsRefusedBeforeAnythingIsFetched) {
    struct Case {
        std::int64_t listed;
        std::string message;
    } cases[] = {
        {std::int64_t{4} << 60,
         "model-q4.gguf is said to be 4611686018427387904 bytes long, more than any model file (at most 64.0 GB), so it "
         "was not downloaded."},
        {-5, "model-q4.gguf is said to be -5 bytes long, which no model file can be, so it was not downloaded."},
    };
    for (bool aria2 : backends()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(aria2 ? "aria2c: " : "HTTP client: ") + std::to_string(c.listed));
            fake.listSize(c.listed);
            makeManager(aria2);
            auto model = hubModel();
            manager->download(model);
            ASSERT_TRUE(settled(model));
            EXPECT_EQ(manager->state(model), ModelDownloadState::failed(c.message));
            EXPECT_EQ(fake.fileRequests(), 0u);
            EXPECT_TRUE(hiddenEntries(folder).empty());
        }
    }
}

TEST_F(ModelDownloadManagerTest, WithoutRoomForTheFileNothingIsFetchedAndTheNeedIsSaid) {
    for (bool aria2 : backends()) {
        SCOPED_TRACE(aria2 ? "aria2c" : "HTTP client");
        makeManager(aria2, [](const std::filesystem::path&) { return std::optional<std::uint64_t>(100u << 20); });
        auto model = hubModel();
        manager->download(model);
        ASSERT_TRUE(settled(model));
        EXPECT_EQ(manager->state(model),
                  ModelDownloadState::failed("There is not enough free space for model-q4.gguf: it needs 1.0 GB (1 MB "
                                             "still to download and 1.0 GB kept free for the system), and the disk of "
                                             "the models folder has 100 MB free. Free 925 MB and try again."));
        for (const auto& request : fake.server().requests())
            EXPECT_FALSE(request.method == "GET" && request.target.starts_with("/cdn/")) << request.target;
        EXPECT_TRUE(hiddenEntries(folder).empty());
    }
}

TEST_F(ModelDownloadManagerTest, ADiskThatFillsDuringTheDownloadStopsItAndRemovesWhatArrived) {
    for (bool aria2 : backends()) {
        SCOPED_TRACE(aria2 ? "aria2c" : "HTTP client");
        // Room when the transfer starts; another program fills the disk then.
        auto calls = std::make_shared<std::atomic<int>>(0);
        makeManager(aria2, [calls](const std::filesystem::path&) {
            return std::optional<std::uint64_t>(++*calls == 1 ? std::uint64_t{8} << 30 : std::uint64_t{10} << 20);
        });
        fake.stallAfter(100 * 1024);
        auto model = hubModel();
        manager->download(model);
        ASSERT_TRUE(settled(model));
        auto state = manager->state(model);
        EXPECT_EQ(state.kind, ModelDownloadState::Kind::failed);
        EXPECT_TRUE(state.message.starts_with("There is not enough free space for model-q4.gguf: it needs 1.0 GB"))
            << state.message;
        EXPECT_FALSE(std::filesystem::exists(folder / FakeModelHub::file));
        EXPECT_TRUE(hiddenEntries(folder).empty());
        fake.stallAfter(0);
    }
}

TEST_F(ModelDownloadManagerTest, UnderUmaskZeroEveryFolderAndFileKeepsItsOwnMode) {
    // The models folder in the application's folder in a data folder that
    // does not exist yet.
    const auto data = root / "share";
    folder = data / "Dravel" / "LlamaRuntime";
    auto modeOf = [](const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    const mode_t previous = ::umask(0);
    for (bool aria2 : backends()) {
        SCOPED_TRACE(aria2 ? "aria2c" : "HTTP client");
        std::filesystem::remove_all(data);
        makeManager(aria2);
        fake.stallAfter(100 * 1024);
        auto model = hubModel();
        manager->download(model);
        ModelStagingArea area(folder);
        const auto staging =
            area.stagingFolder(model, aria2 ? ModelStagingArea::Backend::aria2 : ModelStagingArea::Backend::http);
        ASSERT_TRUE(loop.runUntil([&] { return ModelDiskSpace::bytesOnDisk(staging / FakeModelHub::file) > 0; }));
        manager->pause(model);
        ASSERT_TRUE(settled(model));
        EXPECT_EQ(modeOf(data), 0755u);
        EXPECT_EQ(modeOf(data / "Dravel"), 0700u);
        EXPECT_EQ(modeOf(folder), 0755u);
        EXPECT_EQ(modeOf(staging), 0700u);
        for (const auto& entry : std::filesystem::directory_iterator(staging))
            EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
        fake.stallAfter(0);
        manager->download(model);
        ASSERT_TRUE(settled(model));
        ASSERT_EQ(manager->state(model).kind, ModelDownloadState::Kind::downloaded) << manager->state(model).statusText();
        EXPECT_EQ(modeOf(folder / FakeModelHub::file), 0644u);
    }
    ::umask(previous);
}

// The failure names the model as its row and its button do, not by the
// file it would be stored in.
TEST_F(ModelDownloadManagerTest, AnUnreachableHubIsDescribedInThisDesktopsWords) {
    HuggingFaceAPIClient nowhere{http, loop, "http://no-such-hub.invalid"};
    ModelDownloadManager::Dependencies deps{loop, http, nowhere};
    deps.runtimeDirectory = folder;
    manager = std::make_unique<ModelDownloadManager>(std::move(deps));
    DownloadableRuntimeModel model{FakeModelHub::file, "glimbo-2-nano",
                                   "http://no-such-hub.invalid/owner/repo/resolve/main/model-q4.gguf", 0.001, {}, {}};
    manager->download(model);
    ASSERT_TRUE(settled(model));
    const std::string message = manager->state(model).message;
    EXPECT_TRUE(message.starts_with("Couldn't verify glimbo-2-nano against the model hub's file listing: The server's "
                                    "name could not be found; check the network connection ("))
        << message;
    EXPECT_EQ(message.find("specified host name"), std::string::npos) << message;
    EXPECT_EQ(message.find(FakeModelHub::file), std::string::npos) << message;
}

}  // namespace
}  // namespace dravel

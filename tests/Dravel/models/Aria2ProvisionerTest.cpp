#include "Dravel/models/Aria2Provisioner.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/linux/PosixProcessLauncher.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using Kind = Aria2ProvisioningError::Kind;
using Result = Aria2Provisioner::Result;

// A package manager made by the test: a shell script that "installs" aria2
// by creating an executable aria2c, fails, or hangs, and notes each run.
class Aria2ProvisionerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("dravel-provision-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "bin");
    }
    void TearDown() override {
        provisioner.reset();
        std::filesystem::remove_all(root);
    }

    std::filesystem::path script(const std::string& name, const std::string& body) {
        auto path = root / name;
        std::ofstream(path) << "#!/bin/sh\necho run >> '" << (root / (name + ".runs")).string() << "'\n" << body;
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::filesystem::path installing() {
        auto aria2 = root / "bin" / "aria2c";
        return script("pm", "printf '#!/bin/sh\\n' > '" + aria2.string() + "'; chmod 755 '" + aria2.string() +
                                "'; echo installed aria2\n");
    }
    std::filesystem::path failing() { return script("pm", "echo 'E: Unable to locate package aria2' >&2; exit 100\n"); }
    std::filesystem::path hanging() {
        return script("pm", "touch '" + (root / "started").string() + "'; exec sleep 300\n");
    }
    int runs(const std::string& name = "pm") const {
        std::ifstream in(root / (name + ".runs"));
        int count = 0;
        for (std::string line; std::getline(in, line);) ++count;
        return count;
    }

    void make(std::optional<std::filesystem::path> packageManager, std::optional<std::filesystem::path> elevation = {}) {
        Aria2Provisioner::Dependencies deps{loop, defaults};
        deps.launcher = &launcher;
        deps.locateAria2 = [aria2 = root / "bin" / "aria2c"]() -> std::optional<std::filesystem::path> {
            if (platform::isExecutableFile(aria2)) return aria2;
            return std::nullopt;
        };
        deps.locateInstaller = [packageManager, elevation]() -> std::optional<Aria2Provisioner::InstallCommand> {
            if (!packageManager) return std::nullopt;
            platform::SystemPackageManager manager{"fake-pm", *packageManager, {"-y", "install"}};
            return manager.installCommand("aria2", elevation);
        };
        deps.askConsent = [this](const Aria2Provisioner::ConsentRequest& request, std::function<void(bool)> reply) {
            asked.push_back(request);
            pendingReply = std::move(reply);
            return platform::Subscription([this] { withdrawn = true; });
        };
        provisioner = std::make_unique<Aria2Provisioner>(std::move(deps));
    }

    // Asks on behalf of one download; its answer lands in `results[index]`.
    void request(std::size_t index, platform::CancellationToken token = {}) {
        if (results.size() <= index) results.resize(index + 1);
        provisioner->ensureExecutable(token, [this, index](Result result) { results[index] = std::move(result); });
    }
    bool answered(std::size_t index) const { return index < results.size() && results[index].has_value(); }
    bool settle(const std::function<bool()>& done) { return loop.runUntil(done, 20s); }
    // The package manager is a real process: wait (in real time, bounded,
    // running what it posts) until it has started.
    bool started() {
        for (int i = 0; i < 2000; ++i) {
            loop.drain();
            if (std::filesystem::exists(root / "started")) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Stops the run `token` waits for and waits until it has ended.
    void stop(const platform::CancellationToken& token) {
        token.cancel();
        ASSERT_TRUE(settle([&] { return !provisioner->isBusy(); }));
    }

    platform::ManualClock clock;
    platform::RunLoop loop{clock, 1};
    platform::PosixProcessLauncher launcher{clock};
    platform::InMemoryDefaults defaults;
    std::filesystem::path root;
    std::unique_ptr<Aria2Provisioner> provisioner;
    std::vector<Aria2Provisioner::ConsentRequest> asked;
    std::function<void(bool)> pendingReply;
    bool withdrawn = false;
    std::vector<std::optional<Result>> results;
};

TEST_F(Aria2ProvisionerTest, TwoDownloadsShareOneConsentedInstallation) {
    make(installing());
    request(0);
    request(1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].packageManager, "fake-pm");
    EXPECT_EQ(asked[0].commandLine, (root / "pm").string() + " -y install aria2");
    pendingReply(true);
    ASSERT_TRUE(settle([&] { return answered(0) && answered(1); }));
    EXPECT_EQ(*results[0], Result(root / "bin" / "aria2c"));
    EXPECT_EQ(*results[1], Result(root / "bin" / "aria2c"));
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(provisioner->waitingCount(), 0u);
    EXPECT_TRUE(defaults.boolValue(Aria2Provisioner::consentKey));

    // Once it is there, nothing is asked or run again.
    request(2);
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(*results[2], Result(root / "bin" / "aria2c"));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(runs(), 1);
}

TEST_F(Aria2ProvisionerTest, OutcomesWithoutAnInstalledAria2) {
    struct Case {
        const char* name;
        std::function<std::optional<std::filesystem::path>()> packageManager;
        std::optional<bool> consent;  // none: remembered as declined before
        Kind kind;
        int runsExpected;
    } cases[] = {
        {"no package manager", [] { return std::nullopt; }, true, Kind::packageManagerUnavailable, 0},
        {"consent declined", [&] { return installing(); }, false, Kind::consentDeclined, 0},
        {"declined earlier", [&] { return installing(); }, std::nullopt, Kind::consentDeclined, 0},
        {"package manager fails", [&] { return failing(); }, true, Kind::installFailed, 1},
        {"exits 0 without installing", [&] { return script("pm", "exit 0\n"); }, true, Kind::installFailed, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(root / "pm.runs");
        defaults.remove(Aria2Provisioner::consentKey);
        if (!c.consent) defaults.setBool(Aria2Provisioner::consentKey, false);
        asked.clear();
        results.clear();
        make(c.packageManager());
        request(0);
        if (c.consent && !asked.empty()) pendingReply(*c.consent);
        ASSERT_TRUE(settle([&] { return answered(0); }));
        ASSERT_FALSE(*results[0]);
        EXPECT_EQ(results[0]->error().kind, c.kind);
        EXPECT_EQ(runs(), c.runsExpected);
        EXPECT_TRUE(results[0]->error().description().ends_with("will use its standard downloader."));
    }
}

TEST_F(Aria2ProvisionerTest, AHangingInstallationTimesOutAndIsStopped) {
    defaults.setBool(Aria2Provisioner::consentKey, true);
    make(hanging());
    request(0);
    ASSERT_TRUE(started());
    clock.advance(119s);
    loop.drain();
    EXPECT_FALSE(answered(0));
    clock.advance(2s);
    ASSERT_TRUE(settle([&] { return answered(0); }));
    EXPECT_EQ(*results[0], Result(std::unexpected(Aria2ProvisioningError{Kind::installTimedOut})));
    // The group got SIGTERM; the next download starts afresh once it is gone.
    std::filesystem::remove(root / "started");
    platform::CancellationToken next;
    request(1, next);
    ASSERT_TRUE(started());
    EXPECT_EQ(runs(), 2);
    stop(next);
}

TEST_F(Aria2ProvisionerTest, ACancelledWaiterIsAnsweredAtOnceWhileTheOtherKeepsWaiting) {
    defaults.setBool(Aria2Provisioner::consentKey, true);
    make(hanging());
    platform::CancellationToken first, second;
    request(0, first);
    request(1, second);
    ASSERT_TRUE(started());
    first.cancel();
    ASSERT_TRUE(settle([&] { return answered(0); }));
    EXPECT_EQ(*results[0], Result(std::unexpected(Aria2ProvisioningError{Kind::cancelled})));
    EXPECT_FALSE(answered(1));
    EXPECT_EQ(provisioner->waitingCount(), 1u);

    // The last waiter going stops the package manager; a new download then
    // waits for that run to end and starts another.
    std::filesystem::remove(root / "started");
    second.cancel();
    ASSERT_TRUE(settle([&] { return answered(1); }));
    EXPECT_EQ(results[1]->error().kind, Kind::cancelled);
    platform::CancellationToken third;
    request(2, third);
    ASSERT_TRUE(started());
    EXPECT_EQ(runs(), 2);
    stop(third);
}

TEST_F(Aria2ProvisionerTest, TheOnlyWaiterCancelledDuringTheQuestionWithdrawsIt) {
    make(installing());
    platform::CancellationToken token;
    request(0, token);
    ASSERT_EQ(asked.size(), 1u);
    token.cancel();
    ASSERT_TRUE(settle([&] { return answered(0); }));
    EXPECT_EQ(results[0]->error().kind, Kind::cancelled);
    EXPECT_TRUE(withdrawn);
    EXPECT_EQ(runs(), 0);
}

TEST_F(Aria2ProvisionerTest, ElevationRunsThePackageManagerThroughItAndItsRefusalReadsAsSuch) {
    defaults.setBool(Aria2Provisioner::consentKey, true);
    struct Case {
        std::string elevationBody;
        std::optional<Kind> kind;  // none: installed
    } cases[] = {
        {"echo \"$@\" > '" + (root / "elevated-args").string() + "'; exec \"$@\"\n", std::nullopt},
        {"exit 126\n", Kind::authorizationDenied},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(root / "bin" / "aria2c");
        results.clear();
        make(installing(), script("pkexec", c.elevationBody));
        request(0);
        ASSERT_TRUE(settle([&] { return answered(0); }));
        if (c.kind) {
            ASSERT_FALSE(*results[0]);
            EXPECT_EQ(results[0]->error().kind, *c.kind);
        } else {
            EXPECT_EQ(*results[0], Result(root / "bin" / "aria2c"));
            std::ifstream in(root / "elevated-args");
            std::string line;
            std::getline(in, line);
            EXPECT_EQ(line, (root / "pm").string() + " -y install aria2");
        }
    }
}

}  // namespace
}  // namespace dravel

#pragma once

// A private desktop session for the tests of the real desktop: an Xvfb server
// on a display number it picks itself (-displayfd) and a session bus of its
// own (dbus-daemon --session), both started by the session and stopped again
// when it ends, and a runtime folder of its own for what the bus starts.
// While it lives, DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR of
// the test process name them; the previous values come back at the end.
//
// Either own one for as long as needed, or derive a test suite from
// `XvfbTest`, whose suite shares one session.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel::testing {

struct XvfbSessionOptions {
    int width = 1280;
    int height = 800;
    int depth = 24;
    bool sessionBus = true;
    // Upper bounds for the start, only so that a broken server fails the
    // test instead of hanging it.
    std::chrono::seconds startupLimit{20};
};

class XvfbSession {
public:
    explicit XvfbSession(XvfbSessionOptions options = {});
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // False when the server or the bus did not come up; `error()` says why.
    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }
    // ":N", the display the server serves.
    const std::string& display() const { return display_; }
    // The private bus's address; empty without a bus.
    const std::string& busAddress() const { return busAddress_; }
    const XvfbSessionOptions& options() const { return options_; }
    // Ends the X server at once, as a crash would; the session bus stays.
    void killServer();
    // The processes of the server and the session bus and everything they
    // started, to be ended together with others (`killAtOnce`).
    std::vector<int> processTrees() const;
    // Ends all of `pids` at once (SIGKILL), as the end of a session does.
    static void killAtOnce(const std::vector<int>& pids);
    // Every process below `pid` and `pid` itself.
    static std::vector<int> processTree(int pid);

private:
    struct Child;
    bool makeRuntimeFolder();
    bool startServer();
    bool startBus();
    void exportEnvironment();
    void restoreEnvironment();

    XvfbSessionOptions options_;
    bool ready_ = false;
    std::string error_;
    std::string display_;
    std::string busAddress_;
    std::unique_ptr<Child> server_;
    std::unique_ptr<Child> bus_;
    std::optional<std::string> savedDisplay_;
    std::optional<std::string> savedBusAddress_;
    std::string runtimeFolder_;
    std::optional<std::string> savedRuntimeFolder_;
    bool exported_ = false;
};

// A suite of tests that share one private session: it starts before the
// suite's first test and ends after its last. A test fails at once when the
// session did not come up.
class XvfbTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    static XvfbSession& session();

private:
    static std::unique_ptr<XvfbSession>& shared();
};

}  // namespace dravel::testing

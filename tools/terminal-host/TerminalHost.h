#pragma once

#include "tools/terminal-host/GhostTextSource.h"
#include "tools/terminal-host/TerminalFrame.h"
#include "tools/terminal-host/TerminalKeyDecoder.h"

#include "Launch/DesktopLaunch.h"
#include "Dravel/runtime/RuntimeModelTypes.h"

#include "Platform/runloop/RunLoop.h"

#include <atomic>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>

namespace dravel::sim {
class SimElement;
}

namespace dravel::terminal {

// Puts a terminal in raw mode on the alternate screen and restores it when
// destroyed, and at process exit should the destructor not run.
class RawTerminal {
public:
    RawTerminal(int inputFd, int outputFd);
    ~RawTerminal();
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    // Why the terminal could not be set up, when it could not.
    const std::string& error() const { return error_; }
    void restore();

private:
    int inputFd_;
    int outputFd_;
    termios saved_{};
    bool active_ = false;
    std::string error_;
};

// The terminal as one host application's focused text field: launches a
// simulated writing application with one multi-line field, turns the
// terminal's bytes into key presses on the simulated keyboard (so they pass
// the event taps as real keys do), and draws the field, the ghost text and
// the status whenever they change. Ctrl-C and Ctrl-D, and the end of the
// input, terminate the application through its delegate.
class TerminalHost {
public:
    static constexpr const char* applicationBundleIdentifier = "com.apple.TextEdit";
    static constexpr const char* applicationName = "TextEdit";
    static constexpr std::chrono::milliseconds pollInterval{30};

    TerminalHost(DesktopLaunch& launch, const GhostTextSource& ghostText, int inputFd, int outputFd);
    ~TerminalHost();
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    // Launches the writing application and focuses its field (before the
    // application starts), then starts reading the terminal and polling.
    void start();
    // A line shown above the field for the whole run (call before start).
    void addNotice(std::string line) { standingNotices_.push_back(std::move(line)); }

private:
    void launchWritingApplication();
    // The reader thread's loop; what it reads goes to the main thread while
    // `owner` lives.
    void readInput(const platform::LifetimeHandle& owner);
    void receive(const std::string& bytes);
    void press(const KeyStroke& stroke);
    void poll();
    void refresh();
    void updateNotice();
    void fillStatus();
    void fillInlinePanel();
    void write(const std::string& bytes);

    DesktopLaunch& launch_;
    const GhostTextSource& ghostText_;
    int inputFd_;
    int outputFd_;
    int wakePipe_[2] = {-1, -1};
    std::thread reader_;
    std::atomic<bool> stopping_{false};
    platform::TimerHandle pollTimer_;

    sim::SimElement* field_ = nullptr;
    TerminalKeyDecoder decoder_;
    std::vector<KeyStroke> strokes_;
    bool receivedSinceLastPoll_ = false;

    std::u16string seenFieldValue_;
    long seenSelectionLocation_ = -1;
    long seenSelectionLength_ = -1;
    RuntimeBootstrapState seenRuntimeState_;
    int seenEngine_ = -1;
    bool seenDebugEngine_ = false;
    std::string hiddenReason_;
    std::vector<std::string> standingNotices_;
    TerminalView view_;
    TerminalView shown_;
    bool hasShown_ = false;
    TerminalScreen shownScreen_;
    TerminalScreen nextScreen_;
    std::string frame_;
    platform::Lifetime lifetime_;  // last: ends before the state its posted work touches
};

}  // namespace dravel::terminal

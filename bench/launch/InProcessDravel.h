#pragma once

// The whole application on the real desktop of the current display, in this
// process: assembled as the program's own entry assembles it (DesktopLaunch
// on the X11 world), with its main run loop on a thread of its own, so that
// the caller can drive the desktop from outside while it runs.
//
// What it did is timed without touching the program: a listen-only event tap
// of the caller's own on the application's event system marks every key
// press as the taps get it, and the system log the application writes to
// marks the records of the stages a keystroke passes (the focus snapshot
// that follows a change of the field, the overlay showing a suggestion or
// hiding it).

#include "Launch/DesktopLaunch.h"
#include "Platform/events/Events.h"
#include "Platform/log/SystemLog.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dravel::bench {

using Instant = std::chrono::steady_clock::time_point;

// The log records a keystroke's stages are read from, each with the moment
// it was written.
enum class Stage : std::uint8_t {
    servicesStarted,
    focusSnapshot,     // a snapshot of a field the application serves
    focusUnsupported,  // one it cannot serve (its text unreadable, say)
    engineAnswered,  // the debug engine's answer to a request
    suggestionShown,
    ghostPresented,
    overlayHidden,
    // Hidden because the text before the caret no longer read as the
    // suggestion's anchor (also an `overlayHidden`).
    anchorLost,
};

class StageLog final : public platform::SystemLog {
public:
    bool isEnabled(platform::SystemLogType) const override { return true; }
    void write(platform::SystemLogType type, std::string_view subsystem, std::string_view category,
               std::string_view message) override;

    // The first record of `stage` written at or after `since`, and the last
    // one written at or before `until`.
    std::optional<Instant> first(Stage stage, Instant since) const;
    std::optional<Instant> last(Stage stage, Instant until) const;
    std::size_t count(Stage stage) const;
    // Whether the last focus snapshot, written at or after `since`, is of a
    // field the application serves.
    bool servesFieldSince(Instant since) const;
    // When the ghost text showing now was presented; nothing while none shows.
    std::optional<Instant> ghostShownSince() const;

private:
    struct Mark {
        Stage stage;
        Instant at;
    };
    mutable std::mutex mutex_;
    std::vector<Mark> marks_;  // grows only by the few records of the stages
};

class InProcessDravel {
public:
    // The application's home (settings, logs) is `home`, which holds the
    // settings file already; `arguments` follow the program's name.
    InProcessDravel(const std::filesystem::path& home, std::vector<std::string> arguments);
    ~InProcessDravel();
    InProcessDravel(const InProcessDravel&) = delete;
    InProcessDravel& operator=(const InProcessDravel&) = delete;

    // Waits until every service runs and the key tap is in place.
    bool waitUntilStarted(std::chrono::seconds limit);
    const StageLog& log() const { return *log_; }
    // The last key press the taps got.
    Instant lastKeyDown() const { return Instant(Instant::duration(lastKeyDown_.load())); }
    // The processor time the application's main thread has used so far
    // (where it reads the fields and answers their keys).
    std::chrono::nanoseconds mainThreadCPUTime();
    // Turns the fade-in of new suggestions on or off, as the settings
    // window's switch does; returns once the application has it.
    void setFadeInSuggestions(bool on);

private:
    void run(std::vector<std::string> arguments, std::vector<std::string> environment);
    static bool keyTapped(platform::EventType type, platform::Event& event, void* self);

    std::shared_ptr<StageLog> log_ = std::make_shared<StageLog>();
    std::atomic<Instant::rep> lastKeyDown_{0};
    std::atomic<DesktopLaunch*> launch_{nullptr};
    std::atomic<bool> tapInstalled_{false};
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

}  // namespace dravel::bench

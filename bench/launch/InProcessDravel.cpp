#include "bench/launch/InProcessDravel.h"

#include "Dravel/base/LoggingConfiguration.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/x11/X11World.h"

#include <pthread.h>
#include <time.h>

#include <cstdio>
#include <future>

extern char** environ;

namespace dravel::bench {

namespace {

constexpr std::pair<std::string_view, Stage> kStageMessages[] = {
    {"All services started", Stage::servicesStarted},
    {"Focus snapshot changed", Stage::focusSnapshot},
    {"Forced debug suggestion", Stage::engineAnswered},
    {"Show suggestion", Stage::suggestionShown},
    {"Inline ghost presented", Stage::ghostPresented},
    {"Overlay hidden", Stage::overlayHidden},
};

}  // namespace

void StageLog::write(platform::SystemLogType, std::string_view, std::string_view, std::string_view message) {
    const Instant now = std::chrono::steady_clock::now();
    for (auto [prefix, stage] : kStageMessages) {
        if (!message.starts_with(prefix)) continue;
        if (stage == Stage::focusSnapshot && message.find(" capability=Supported ") == std::string_view::npos)
            stage = Stage::focusUnsupported;
        const std::lock_guard lock(mutex_);
        marks_.push_back({stage, now});
        if (stage == Stage::overlayHidden &&
            message.find("no longer matches the suggestion anchor") != std::string_view::npos)
            marks_.push_back({Stage::anchorLost, now});
        return;
    }
}

std::optional<Instant> StageLog::first(Stage stage, Instant since) const {
    const std::lock_guard lock(mutex_);
    for (const auto& mark : marks_)
        if (mark.stage == stage && mark.at >= since) return mark.at;
    return std::nullopt;
}

std::optional<Instant> StageLog::last(Stage stage, Instant until) const {
    const std::lock_guard lock(mutex_);
    for (auto mark = marks_.rbegin(); mark != marks_.rend(); ++mark)
        if (mark->stage == stage && mark->at <= until) return mark->at;
    return std::nullopt;
}

bool StageLog::servesFieldSince(Instant since) const {
    const std::lock_guard lock(mutex_);
    for (auto mark = marks_.rbegin(); mark != marks_.rend(); ++mark)
        if (mark->stage == Stage::focusSnapshot || mark->stage == Stage::focusUnsupported)
            return mark->stage == Stage::focusSnapshot && mark->at >= since;
    return false;
}

std::optional<Instant> StageLog::ghostShownSince() const {
    const std::lock_guard lock(mutex_);
    for (auto mark = marks_.rbegin(); mark != marks_.rend(); ++mark) {
        if (mark->stage == Stage::ghostPresented) return mark->at;
        if (mark->stage == Stage::overlayHidden) return std::nullopt;
    }
    return std::nullopt;
}

std::size_t StageLog::count(Stage stage) const {
    const std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& mark : marks_) n += mark.stage == stage;
    return n;
}

InProcessDravel::InProcessDravel(const std::filesystem::path& home, std::vector<std::string> arguments) {
    // The process's environment with the home and data folders in `home`.
    std::vector<std::string> environment;
    for (char** e = ::environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        const bool ours = name == "HOME" || name == "DRAVEL_LOG_LEVEL" || (name.starts_with("XDG_") && name != "XDG_RUNTIME_DIR");
        if (!ours) environment.push_back(entry);
    }
    environment.push_back("HOME=" + home.string());
    for (const auto& [variable, folder] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"},
                                           std::pair{"XDG_STATE_HOME", "state"}, std::pair{"XDG_CACHE_HOME", "cache"}})
        environment.push_back(std::string(variable) + "=" + (home / folder).string());
    thread_ = std::thread([this, arguments = std::move(arguments), environment = std::move(environment)]() mutable {
        run(std::move(arguments), std::move(environment));
    });
}

InProcessDravel::~InProcessDravel() {
    if (DesktopLaunch* launch = launch_.load()) launch->runLoop().post([launch] { launch->terminate(); });
    if (thread_.joinable()) thread_.join();
}

void InProcessDravel::run(std::vector<std::string> arguments, std::vector<std::string> environment) {
    arguments.insert(arguments.begin(), "Dravel");
    std::vector<const char*> argv, envp;
    for (const auto& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    for (const auto& e : environment) envp.push_back(e.c_str());
    envp.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());
    // The first configuration of logging is the one the process keeps: the
    // application's own call later finds it made, with this system log.
    static const platform::SystemClock loggingClock;
    bootstrapLogging(platform::ProcessInfo::fromMain(argc, argv.data(), envp.data()),
                     std::shared_ptr<const platform::Clock>(&loggingClock, [](const platform::Clock*) {}), log_);
    DesktopLaunch launch(argc, argv.data(), envp.data(), {.desktop = DesktopLaunch::DesktopKind::x11});
    if (const auto& error = launch.startError()) {
        std::fprintf(stderr, "the application did not start: %s\n", error->c_str());
        failed_ = true;
        return;
    }
    // After the launch, which `run()` posts first; this thread's frame, which
    // holds the launch, outlives the loop's work.
    const platform::Lifetime frame;
    launch.runLoop().post(frame, [this, &launch] {
        auto& events = launch.realDesktop()->events();
        const auto tap = events.tapCreate(platform::EventTapLocation::session, platform::EventTapPlacement::tailAppend,
                                          platform::EventTapOptions::listenOnly,
                                          platform::eventMaskBit(platform::EventType::keyDown), keyTapped, this);
        if (!tap) {
            failed_ = true;
            return;
        }
        events.addSourceToMainRunLoop(*events.createRunLoopSource(*tap));
        tapInstalled_ = true;
    });
    launch_ = &launch;
    launch.run();
    launch_ = nullptr;
}

bool InProcessDravel::keyTapped(platform::EventType type, platform::Event&, void* self) {
    if (type == platform::EventType::keyDown)
        static_cast<InProcessDravel*>(self)->lastKeyDown_ = std::chrono::steady_clock::now().time_since_epoch().count();
    return true;
}

std::chrono::nanoseconds InProcessDravel::mainThreadCPUTime() {
    clockid_t clock{};
    timespec used{};
    if (!thread_.joinable() || ::pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 ||
        ::clock_gettime(clock, &used) != 0)
        return {};
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

void InProcessDravel::setFadeInSuggestions(bool on) {
    DesktopLaunch* launch = launch_.load();
    if (!launch) return;
    std::promise<void> applied;
    launch->runLoop().post([launch, on, &applied] {
        launch->delegate().environment().suggestionSettings().setFadeInSuggestions(on);
        applied.set_value();
    });
    applied.get_future().wait();
}

bool InProcessDravel::waitUntilStarted(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline && !failed_) {
        if (tapInstalled_ && log_->count(Stage::servicesStarted) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace dravel::bench

#include "bench/rest/DravelProcess.h"

#include "tests/support/desktop/AccessibleDesktop.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace dravel::bench {

namespace fs = std::filesystem;

double cpuSecondsOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command's name (which may hold spaces), from the
    // third on: utime and stime are the 14th and 15th.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Each voluntary switch is a sleep of a thread that a timer or an event
// ended; the involuntary ones are a busy machine's preemptions.
std::uint64_t wakeUpsOf(int pid) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "status");
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("voluntary_ctxt_switches:"))
                total += std::stoull(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

double residentMiBOf(int pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field)) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
    return 0;
}

TestDesktop TestDesktop::open() {
    TestDesktop desktop;
    auto& shared = testing::AccessibleDesktop::shared();
    if (!shared.ready()) {
        desktop.error = shared.error();
        return desktop;
    }
    desktop.probe = std::make_unique<testing::XProbe>();
    desktop.app = testing::TextFieldsApp::launch(shared.launcher());
    if (!desktop.app) desktop.error = "the GTK test application did not start";
    return desktop;
}

DravelProcess::DravelProcess(const nlohmann::json& settings) {
    auto& desktop = testing::AccessibleDesktop::shared();
    if (!desktop.ready()) {
        error_ = desktop.error();
        return;
    }
    char folder[] = "/tmp/dravel-bench-XXXXXX";
    if (!::mkdtemp(folder)) {
        error_ = "no home folder";
        return;
    }
    home_ = folder;
    const fs::path preferences = home_ / "data" / "Dravel" / "Preferences";
    fs::create_directories(preferences);
    std::ofstream(preferences / "com.dravel.app.json") << settings.dump();
    xRequests_ = std::make_unique<testing::XRequestCounter>(std::getenv("DISPLAY"));
    session_ = std::make_unique<testing::DBusTrafficMonitor>(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
    accessibility_ = std::make_unique<testing::DBusTrafficMonitor>(testing::DBusTrafficMonitor::accessibilityBusAddress());
    if (!xRequests_->ready()) error_ = xRequests_->error();
    if (!session_->ready()) error_ = session_->error();
    if (!accessibility_->ready()) error_ = accessibility_->error();
}

DravelProcess::~DravelProcess() {
    stop();
    std::error_code ec;
    if (!home_.empty()) fs::remove_all(home_, ec);
}

bool DravelProcess::start(const std::vector<std::string>& arguments, std::chrono::seconds limit) {
    if (!error_.empty()) return false;
    const char* chosen = std::getenv("DRAVEL_BENCH_BINARY");
    platform::ProcessRequest request;
    request.executable = chosen && *chosen ? fs::path(chosen) : fs::path(DRAVEL_BINARY);
    request.arguments = arguments;
    request.environmentOverrides = {{"HOME", home_.string()},
                                    {"XDG_CONFIG_HOME", (home_ / "config").string()},
                                    {"XDG_DATA_HOME", (home_ / "data").string()},
                                    {"XDG_STATE_HOME", (home_ / "state").string()},
                                    {"XDG_CACHE_HOME", (home_ / "cache").string()},
                                    {"DISPLAY", xRequests_->display()}};
    auto launched = testing::AccessibleDesktop::shared().launcher().launch(std::move(request), {});
    if (!launched) {
        error_ = launched.error().description();
        return false;
    }
    process_ = *launched;
    if (!waitForLog("All services started", 1, limit)) {
        error_ = "the program did not start";
        return false;
    }
    return true;
}

int DravelProcess::pid() const { return process_ ? process_->processIdentifier() : -1; }

std::optional<fs::path> DravelProcess::eventLogPath() const {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(home_, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() == "dravel.jsonl") return it->path();
    return std::nullopt;
}

std::string DravelProcess::eventLog() const {
    const auto path = eventLogPath();
    if (!path) return {};
    std::ifstream in(*path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

EventTally::EventTally(std::vector<std::string> texts) : texts_(std::move(texts)), counts_(texts_.size(), 0) {}

void EventTally::update(const fs::path& log) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(log, ec);
    if (ec) return;
    if (size < offset_) {
        // Set aside since the last look: the rest of it is in the ".1" file.
        fs::path asideFile = log;
        asideFile += ".1";
        readFrom(asideFile, offset_, fs::file_size(asideFile, ec));
        if (!partialLine_.empty()) countLines(partialLine_ + "\n");
        partialLine_.clear();
        offset_ = 0;
    }
    readFrom(log, offset_, size);
    offset_ = size;
}

void EventTally::readFrom(const fs::path& file, std::uintmax_t from, std::uintmax_t to) {
    if (to <= from) return;
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::string added(static_cast<std::size_t>(to - from), '\0');
    in.read(added.data(), static_cast<std::streamsize>(added.size()));
    added.resize(static_cast<std::size_t>(in.gcount()));
    partialLine_ += added;
    const auto lastLineEnd = partialLine_.rfind('\n');
    if (lastLineEnd == std::string::npos) return;
    countLines(std::string_view(partialLine_).substr(0, lastLineEnd + 1));
    partialLine_.erase(0, lastLineEnd + 1);
}

void EventTally::countLines(std::string_view complete) {
    for (std::size_t start = 0; start < complete.size();) {
        std::size_t end = complete.find('\n', start);
        if (end == std::string_view::npos) end = complete.size();
        const std::string_view line = complete.substr(start, end - start);
        for (std::size_t i = 0; i < texts_.size(); ++i)
            if (line.find(texts_[i]) != std::string_view::npos) ++counts_[i];
        start = end + 1;
    }
}

std::size_t DravelProcess::occurrences(const std::string& text) const {
    const std::string log = eventLog();
    std::size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
}

bool DravelProcess::waitForLog(const std::string& text, std::size_t count, std::chrono::seconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (occurrences(text) < count) {
        if (std::chrono::steady_clock::now() > deadline || !process_ || !process_->isRunning()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

ProcessCost DravelProcess::cost() {
    ProcessCost c;
    if (pid() <= 0) return c;
    c.cpuSeconds = cpuSecondsOf(pid());
    c.wakeUps = wakeUpsOf(pid());
    c.xRequests = xRequests_->requests();
    c.busMessages = session_->messagesOf(pid()) + accessibility_->messagesOf(pid());
    c.residentMiB = residentMiBOf(pid());
    c.peakResidentMiB = residentMiBOf(pid(), "VmHWM:");
    return c;
}

void DravelProcess::stop() {
    if (!process_) return;
    if (process_->isRunning()) {
        process_->terminate();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (process_->isRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (process_->isRunning()) process_->kill();
    }
    process_->waitUntilExit();
    process_.reset();
}

}  // namespace dravel::bench

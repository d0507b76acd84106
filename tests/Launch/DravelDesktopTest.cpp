#include "tests/Launch/DravelDesktopTest.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <fstream>
#include <sstream>

namespace dravel::testing {

namespace fs = std::filesystem;

void DravelDesktopTest::SetUp() {
    AccessibleDesktopTest::SetUp();
    if (HasFatalFailure()) return;
    probe = std::make_unique<XProbe>();
    ASSERT_TRUE(probe->connected());
    char folder[] = "/tmp/dravel-desktop-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    home = folder;
    if (!startsTestApplication()) return;
    app = TextFieldsApp::launch(desktop().launcher(), toolkit());
    ASSERT_TRUE(app) << "the " << TextFieldsApp::name(toolkit()) << " test application did not start";
}

void DravelDesktopTest::TearDown() {
    app.reset();
    std::error_code ec;
    if (!home.empty()) fs::remove_all(home, ec);
}

void DravelDesktopTest::writeSettings(const nlohmann::json& settings) const {
    const fs::path folder = home / "data" / "Dravel" / "Preferences";
    fs::create_directories(folder);
    std::ofstream(folder / "com.dravel.app.json") << settings.dump();
}

std::string DravelDesktopTest::eventLog() const {
    std::string text;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() != "dravel.jsonl") continue;
        std::ifstream in(it->path());
        std::stringstream content;
        content << in.rdbuf();
        text += content.str();
    }
    return text;
}

std::size_t DravelDesktopTest::occurrences(const std::string& text) const {
    const std::string log = eventLog();
    std::size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
}

std::vector<nlohmann::json> DravelDesktopTest::records(const std::string& message) const {
    std::vector<nlohmann::json> out;
    std::istringstream lines(eventLog());
    for (std::string line; std::getline(lines, line);) {
        if (line.find(message) == std::string::npos) continue;
        auto record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_discarded() && record.value("message", "") == message) out.push_back(std::move(record));
    }
    return out;
}

std::unique_ptr<DravelProgram> DravelDesktopTest::startDravel(const std::vector<std::string>& arguments,
                                                              const DravelProgram::Environment& environment) {
    auto dravel = std::make_unique<DravelProgram>(home, arguments, environment);
    EXPECT_GT(dravel->pid(), 0);
    EXPECT_TRUE(waitUntil([&] { return eventLog().find("All services started") != std::string::npos; },
                                std::chrono::seconds(60)))
        << dravel->errors();
    // The menu opens once the desktop has said it shows no status item (or
    // straight away without a session bus); a status area, where there is
    // one, says so instead.
    const bool menuOpens = waitUntil(
        [&] {
            const std::string log = eventLog();
            return log.find("opening its menu at the pointer") != std::string::npos ||
                   log.find("No status notifier host is running") != std::string::npos ||
                   log.find("registered with the desktop's status notifier watcher") != std::string::npos;
        },
        std::chrono::seconds(15)) && eventLog().find("opening its menu at the pointer") != std::string::npos;
    // A menu that a window taking the focus meanwhile closed is out of the
    // way already.
    if (menuOpens && waitUntil([&] { return shownMenu(*dravel) != 0; }, std::chrono::seconds(5))) {
        // Asked for by name while it shows, the menu goes (as a second
        // click on a status icon sends it).
        const fs::path again = home / "menu-again";
        fs::create_directories(again);
        DravelProgram toggle(again, {"--menu"}, {});
        EXPECT_EQ(toggle.exitStatus(std::chrono::seconds(30)), 0) << toggle.errors();
        EXPECT_TRUE(waitUntil([&] { return shownMenu(*dravel) == 0; }, std::chrono::seconds(15))) << dravel->errors();
    }
    return dravel;
}

xcb_window_t DravelDesktopTest::shownMenu(const DravelProgram& dravel) const {
    for (auto w : probe->windowsOf(dravel.pid())) {
        const auto frame = probe->geometry(w);
        if (probe->isViewable(w) && probe->title(w) == "Dravel" && frame && frame->width() >= 300) return w;
    }
    return 0;
}

bool DravelDesktopTest::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return probe->waitUntil(done, limit);
}

bool DravelDesktopTest::waitForFreshRead() {
    // The log's own form: 2026-12-17T03:30:29.852Z.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char since[40];
    std::snprintf(since, sizeof since, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return waitUntil(
        [&] {
            const std::string log = eventLog();
            const auto at = log.rfind("\"message\":\"Resolve timing");
            if (at == std::string::npos) return false;
            const auto start = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
            const auto line = nlohmann::json::parse(log.substr(start, log.find('\n', at) - start), nullptr, false);
            return !line.is_discarded() && line.value("timestamp", "") > std::string(since);
        },
        std::chrono::seconds(10));
}

bool DravelDesktopTest::waitForSettledSuggestion(const std::function<bool()>& shown,
                                                 std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero() || !waitUntil(shown, left)) return false;
        // The first read may be the one the program is still acting on.
        if (!waitForFreshRead() || !waitForFreshRead()) return false;
        if (shown()) return true;
    }
}

void DravelDesktopTest::focus(TextFieldsApp& host, const std::string& widget) {
    const std::size_t before = focusChangesSeen();
    ASSERT_TRUE(host.focus(widget));
    ASSERT_TRUE(waitUntil([&] { return focusChangesSeen() > before; }, std::chrono::seconds(10)))
        << "the program never saw the focus move to the " << widget;
}

void DravelDesktopTest::quit(DravelProgram& dravel) {
    ::kill(dravel.pid(), SIGTERM);
    EXPECT_EQ(dravel.exitStatus(std::chrono::seconds(30)), 0) << dravel.errors();
}

bool DravelDesktopTest::holdsCaretLine(const platform::Rect& g, const CaretRect& caret) {
    const bool fromCaret = g.minX() <= caret.x && g.maxX() >= caret.x + 60;
    const bool spansLine = g.minY() <= caret.y + 2 && g.maxY() >= caret.y + caret.height - 2;
    return fromCaret && spansLine;
}

std::optional<platform::Rect> DravelDesktopTest::ghostPanelAt(const DravelProgram& dravel, const CaretRect& caret) const {
    for (auto w : probe->windowsOf(dravel.pid())) {
        if (!probe->isViewable(w) || !probe->isOverrideRedirect(w)) continue;
        const auto g = probe->geometry(w);
        if (g && holdsCaretLine(*g, caret)) return g;
    }
    return std::nullopt;
}

bool DravelDesktopTest::ghostPanelShown(const DravelProgram& dravel, TextFieldsApp& host,
                                        std::string_view widget) const {
    const auto caret = host.caret(widget);
    return caret && ghostPanelAt(dravel, *caret).has_value();
}

bool DravelDesktopTest::anyPanelShown(const DravelProgram& dravel) const {
    for (auto w : probe->windowsOf(dravel.pid()))
        if (probe->isViewable(w) && probe->isOverrideRedirect(w)) return true;
    return false;
}

bool DravelDesktopTest::tabHeld() const {
    if (!probe->grabKey(kTabKeysym)) return true;
    probe->ungrabKey(kTabKeysym);
    return false;
}

void DravelDesktopTest::showSuggestion(const DravelProgram& dravel, TextFieldsApp& host, const std::string& typed) {
    const std::string expected = host.text("view").value_or("") + typed;
    probe->type(typed);
    ASSERT_TRUE(probe->waitUntil([&] { return host.text("view") == expected; }, std::chrono::seconds(10)))
        << host.text("view").value_or("(no answer)");
    ASSERT_TRUE(waitForSettledSuggestion([&] { return ghostPanelShown(dravel, host) && tabHeld(); },
                                         std::chrono::seconds(20)))
        << host.text("view").value_or("(no answer)") << "\n" << recentLog();
}

bool DravelDesktopTest::reads(TextFieldsApp& host, const std::string& expected) {
    return probe->waitUntil([&] { return host.text("view") == expected; }, std::chrono::seconds(10));
}

std::unique_ptr<ProcessorHog> DravelDesktopTest::busyMachine(const DravelProgram& dravel) const {
    auto hog = std::make_unique<ProcessorHog>(2);
    hog->squeeze(dravel.pid());
    hog->squeeze(app->processIdentifier());
    for (int pid : desktop().processTrees()) hog->squeeze(pid);
    return hog;
}

LineInk DravelDesktopTest::inkAround(const CaretRect& caret, int rowsAround) const {
    LineInk ink;
    // Within the screen: a caret near its left edge has less to its left.
    const int left = std::max(0, caret.x - 160);
    const platform::Rect area(left, caret.y - rowsAround, caret.x + 60 - left, caret.height + 2 * rowsAround);
    const auto image = probe->screenImage(area);
    if (!image) return ink;
    auto luminance = [&](int x, int y) {
        const std::uint32_t p = image->at(x, y);
        return 0.299 * ((p >> 16) & 0xff) + 0.587 * ((p >> 8) & 0xff) + 0.114 * (p & 0xff);
    };
    // The field's background: the brightest of the line's pixels.
    double background = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) background = std::max(background, luminance(x, y));
    const int caretColumn = caret.x - static_cast<int>(area.minX());
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            if (std::abs(x - caretColumn) <= 1 || luminance(x, y) > background * 0.75) continue;
            const int rootY = y + static_cast<int>(area.minY()), rootX = x + static_cast<int>(area.minX());
            if (x < caretColumn - 1 && x >= caretColumn - 120) {
                ink.typedBottom = std::max(ink.typedBottom.value_or(rootY), rootY);
            } else if (x > caretColumn + 1 && x <= caretColumn + 22) {
                ink.ghostBottom = std::max(ink.ghostBottom.value_or(rootY), rootY);
                ink.ghostLeft = std::min(ink.ghostLeft.value_or(rootX), rootX);
            }
        }
    }
    return ink;
}

std::string DravelDesktopTest::recentLog(std::size_t count) const {
    std::vector<std::string> lines;
    std::istringstream log(eventLog());
    for (std::string line; std::getline(log, line);)
        if (line.find("Resolve timing") == std::string::npos) lines.push_back(line);
    std::string out;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) out += lines[i] + "\n";
    return out;
}

}  // namespace dravel::testing

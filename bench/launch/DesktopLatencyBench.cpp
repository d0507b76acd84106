// The whole application on a real desktop, timed from outside as a person
// meets it: a private Xvfb server with the accessibility bus, a test
// application's text view focused (GTK 3's unless a row says otherwise),
// keys sent through XTest by a client of the bench's own, and the
// application (assembled in this process as its entry assembles it, on a
// thread of its own; the debug engine answers every request with a fixed
// text) serving that field.
//
// BM_KeystrokeToGhostText, one row per toolkit's test application (GTK 3,
// GTK 4, Qt 5, each in its turn the only one running), then GTK 3's again
// with a compositing manager (xcompmgr) and with the fade-in of new
// suggestions off, with and without one (without one the panel shows its
// faint paint over a capture of the screen beneath it; the fade's first
// step comes one animation frame after the panel is ordered in): from one
// key (the space after the word that ends the text, which was set anew
// before it, a second after the key before, so that no ghost text shows
// for the text set; `ghost_before_key` counts the sets that showed some all
// the same and were made again) to the ghost text on the screen. "Mapped" is when the bench's connection
// hears the ghost panel mapped on the root window (MapNotify); "drawn" is
// when a GetImage of the screen over the panel, along the caret's line and
// right of the caret, first differs from what the screen showed there
// before the key: the panel's pixels are on the X server. The time is
// `drawn`; counters give the median and p99 of both, and the split of the
// median key: `event_to_tap` (XTest request to the application's taps),
// `tap_to_snapshot` (to the focus snapshot that carries the new text, read
// over AT-SPI), `pipeline` (to the overlay showing the suggestion, logged
// as "Inline ghost presented"; `overlay` is its share after both the text
// and the engine's answer were in) and `draw` (from there to the pixels on
// the server: painting, the upload and the server's handling). Then one row
// per document size (1 KB, 64 KB, 1 MB) and toolkit: the same key at the end
// of a document of that size, in the test application's document (a text
// view that scrolls, in a window of its own, as an editor shows a file),
// set once and scrolled to its end; each round types a line there before
// the key.
//
// BM_FirstReadOfADocument, one row per document size and toolkit: the caret
// at the end of a document of that size in the document's view, the focus
// moved to the entry of the main window, then back to the document and a
// space typed there at once: from the focus command to ghost text at the
// caret (the time; `no_ghost` counts rounds without any in 30 s) and to the
// first focus snapshot (`snapshot_median_ms`).
//
// BM_KeysTypedIntoTheGhost, per document size: the letters of the shown
// suggestion typed one by one, a tenth of a second apart, at the end of a
// document of that size (in the document's view): `anchor_lost` counts the times the suggestion was
// hidden because the text before the caret no longer read as its anchor
// (per round of 15 keys), `ghost_kept` whether it still showed after the
// last key (1 in every round), `cpu_per_key_ms` the processor time of the
// application's main thread per key (the time of the row).
//
// BM_AcceptWordToTextInApplication: from Tab (grabbed by the application
// while the suggestion shows) to the whole next word in the text view's
// text, as the GTK application reports it over its pipe (each read is one
// round trip to it, which bounds the resolution); `tab_reached_application`
// counts the Tabs that found no suggestion any more and were typed into the
// text (the suggestion went after the bench saw it shown), kept out of the
// figures.
//
// BM_TypingAt60CharactersPerSecond: several hundred letters and spaces at 60
// a second while suggestions show (the typed text follows the suggestion
// for a while, then leaves it), then what the text view holds against what
// was typed: `lost` and `extra` characters (beside their longest common
// subsequence) and `equal` (1 when the texts are the same).

#include "bench/launch/InProcessDravel.h"

#include "tests/Platform/x11/XProbe.h"
#include "tests/support/desktop/AccessibleDesktop.h"
#include "tests/support/desktop/TextFieldsApp.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

namespace {

using namespace dravel;
using bench::Instant;
using bench::Stage;
using platform::Rect;
namespace dt = dravel::testing;
using dt::CaretRect;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kForced = "sunny and warm today";
constexpr std::uint32_t kTab = 0xff09;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// Asks `done` again and again (each answer a round trip to the X server or
// the GTK application), or every millisecond (`paced`: a look at the log,
// which the application's thread writes), until it holds or `limit` passes.
bool pollUntil(const std::function<bool()>& done, Clock::duration limit = std::chrono::seconds(10),
               bool paced = false) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        if (paced) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

using Toolkit = dt::TextFieldsApp::Toolkit;

// About `bytes` of text in lines of words, for the typed line to follow.
std::string documentOf(std::size_t bytes) {
    static const std::string line = "A line of an earlier paragraph, written out to fill the document.\n";
    std::string document;
    document.reserve(bytes + line.size());
    while (document.size() + line.size() <= bytes) document += line;
    return document;
}

// The desktop, a test application and the application, once per process.
struct Desktop {
    std::unique_ptr<dt::XProbe> probe;
    std::unique_ptr<dt::TextFieldsApp> app;
    fs::path home;
    std::unique_ptr<bench::InProcessDravel> dravel;
    std::string error;
    // The field the rows type into: the main window's text view, or the
    // document (a view that scrolls, in a window of its own).
    std::string widget = "view";

    Desktop() {
        auto& desktop = dt::AccessibleDesktop::shared();
        if (!desktop.ready()) {
            error = "no accessible desktop: " + desktop.error();
            return;
        }
        probe = std::make_unique<dt::XProbe>();
        char folder[] = "/tmp/dravel-desktop-bench-XXXXXX";
        if (!probe->connected() || !::mkdtemp(folder)) {
            error = "no probe or home folder";
            return;
        }
        home = folder;
        fs::create_directories(home / "data" / "Dravel" / "Preferences");
        std::ofstream(home / "data" / "Dravel" / "Preferences" / "com.dravel.app.json")
            << nlohmann::json{{"dravelDebugForcedSuggestion", kForced}, {"dravelOnboardingCompletedVersion", 2}}.dump();
        dravel = std::make_unique<bench::InProcessDravel>(home, std::vector<std::string>{"-dravel-debug"});
        if (!dravel->waitUntilStarted(std::chrono::seconds(60))) {
            error = "the application did not start";
            return;
        }
        use(Toolkit::gtk3);
    }
    // The toolkit's test application, the only one running, its text view
    // focused and followed by the application; false (with `error`) when not.
    // With `document`, the document's window shown and its view focused.
    bool use(Toolkit toolkit, bool document = false) {
        const std::string field = document ? "document" : "view";
        if (app && app->toolkit() == toolkit && widget == field) return true;
        if (!app || app->toolkit() != toolkit) {
            app.reset();
            app = dt::TextFieldsApp::launch(dt::AccessibleDesktop::shared().launcher(), toolkit);
            if (!app) {
                error = std::string("the ") + dt::TextFieldsApp::name(toolkit) + " test application did not start";
                return false;
            }
        }
        if (document && !app->openDocument()) {
            error = std::string("the ") + dt::TextFieldsApp::name(toolkit) + " test application showed no document";
            return false;
        }
        widget = field;
        const auto snapshots = dravel->log().count(Stage::focusSnapshot);
        app->focus(widget);
        if (!pollUntil([&] { return dravel->log().count(Stage::focusSnapshot) > snapshots; }, std::chrono::seconds(10),
                       true)) {
            error = "the application never saw the focus on the " + widget;
            return false;
        }
        error.clear();
        return true;
    }
    ~Desktop() {
        dravel.reset();
        app.reset();
        // DRAVEL_BENCH_KEEP_HOME keeps the application's home (its debug
        // event log) for a look afterwards.
        std::error_code ignored;
        if (std::getenv("DRAVEL_BENCH_KEEP_HOME"))
            std::fprintf(stderr, "the application's home: %s\n", home.c_str());
        else if (!home.empty())
            fs::remove_all(home, ignored);
    }

    // The view's text set to `text`, its last character typed (a
    // suggestion follows typing, not a text set from elsewhere), the caret
    // at its end; true once ghost text for it shows there.
    bool reset(const std::string& text) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!setText(text.substr(0, text.size() - 1))) return false;
            const Instant typed = Clock::now();
            probe->type(text.substr(text.size() - 1));
            // A suggestion shown after the key, still there a moment later
            // (one shown for the text before the key goes once the key's
            // text is read).
            // (A long text is not read back whole: the ghost text tells.)
            if ((text.size() > 4096 || pollUntil([&] { return app->text(widget) == text; })) && ghostShows(typed))
                return true;
        }
        return false;
    }
    // The view's text set to `text`, the caret at its end; true once the
    // application has read the field anew (while the GTK application
    // replaces its text, its accessible text is unreadable for a moment,
    // and keys typed then bring no suggestion).
    bool setText(const std::string& text) {
        const Instant since = Clock::now();
        app->setText(widget, text);
        app->select(widget, static_cast<int>(text.size()), static_cast<int>(text.size()));
        return pollUntil([&] { return dravel->log().servesFieldSince(since); }, std::chrono::seconds(10), true);
    }
    // `text` typed (inserted at the caret) by the test application; true
    // once the application has read the field anew.
    bool typeText(const std::string& text) {
        const Instant since = Clock::now();
        app->type(widget, text);
        return pollUntil([&] { return dravel->log().servesFieldSince(since); }, std::chrono::seconds(10), true);
    }
    // The caret of the field once it stands on the screen (a document lays
    // out a long text for a while and scrolls the caret into view).
    std::optional<CaretRect> caretOnScreen() {
        const auto root = probe->geometry(probe->root());
        std::optional<CaretRect> caret;
        const bool shown = root && pollUntil([&] {
            caret = app->caret(widget);
            return caret && caret->y >= 0 && caret->y + caret->height <= root->height();
        });
        return shown ? caret : std::nullopt;
    }
    // Whether ghost text shows, for a moment already: the accept keys were
    // taken in the turn that showed it. (Asking the X server whether they
    // are grabbed would mean grabbing them, which the application may
    // try at that very moment.)
    bool ghostShows(Instant presentedAfter = {}) {
        return pollUntil(
            [&] {
                const auto since = dravel->log().ghostShownSince();
                return since && *since >= presentedAfter && Clock::now() - *since > std::chrono::milliseconds(20);
            },
            std::chrono::seconds(5), true);
    }
};

Desktop& desktop() {
    static Desktop d;
    return d;
}

bool ready(benchmark::State& state, Desktop& d, Toolkit toolkit = Toolkit::gtk3, bool document = false) {
    // A test application that did not start spoils only its own rows.
    if (!d.dravel || (!d.error.empty() && d.error.find("test application") == std::string::npos)) {
        state.SkipWithError(d.error.c_str());
        return false;
    }
    if (d.use(toolkit, document)) return true;
    state.SkipWithError(d.error.c_str());
    return false;
}

// What the screen shows along the caret's line, for comparing after a key.
struct LineImage {
    Rect area;
    platform::ui::Bitmap pixels;
};

// The screen along the caret's line once it holds still (the text view has
// drawn what went before).
std::optional<LineImage> steadyLine(dt::XProbe& probe, const CaretRect& caret) {
    const auto root = probe.geometry(probe.root());
    if (!root) return std::nullopt;
    const Rect area(0, caret.y - 4, root->width(), caret.height + 8);
    // Unchanged over 100 ms, checked every 25 ms.
    auto before = probe.screenImage(area);
    for (int i = 0, unchanged = 0; before && i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        auto now = probe.screenImage(area);
        unchanged = now && now->pixels == before->pixels ? unchanged + 1 : 0;
        if (unchanged == 4) return LineImage{area, std::move(*now)};
        before = std::move(now);
    }
    return std::nullopt;
}

// How many pixels of the screen over `panel`, on the line and right of
// `fromX`, differ from `line`.
int changedPixels(dt::XProbe& probe, const LineImage& line, const Rect& panel, double fromX) {
    const double left = std::max(panel.minX(), fromX), right = std::min(panel.maxX(), line.area.maxX());
    const double top = std::max(panel.minY(), line.area.minY()), bottom = std::min(panel.maxY(), line.area.maxY());
    if (right <= left || bottom <= top) return 0;
    const auto shown = probe.screenImage(Rect(left, top, right - left, bottom - top));
    if (!shown) return 0;
    int changed = 0;
    for (int y = 0; y < shown->height; ++y)
        for (int x = 0; x < shown->width; ++x) {
            const std::uint32_t was = line.pixels.at(static_cast<int>(left - line.area.minX()) + x,
                                                     static_cast<int>(top - line.area.minY()) + y);
            changed += (shown->at(x, y) & 0xffffff) != (was & 0xffffff);
        }
    return changed;
}

struct GhostShown {
    xcb_window_t window = XCB_NONE;
    Instant mapped, drawn;
};

// Waits for a panel on the caret's line to be mapped and its pixels to
// reach the screen.
std::optional<GhostShown> waitForGhost(Desktop& d, const CaretRect& caret, const LineImage& line, Instant deadline) {
    GhostShown shown;
    std::optional<Rect> panel;
    while (!panel) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        for (xcb_window_t w : d.probe->takeMapped(left)) {
            const auto g = d.probe->geometry(w);
            if (!g || !d.probe->isOverrideRedirect(w)) continue;
            if (g->minY() <= caret.y + 2 && g->maxY() >= caret.y + caret.height - 2 && g->maxX() >= caret.x + 30) {
                shown.window = w;
                shown.mapped = Clock::now();
                panel = g;
                break;
            }
        }
    }
    // Right of the caret's old place and the letter typed there.
    while (changedPixels(*d.probe, line, *panel, caret.x + 12) < 8)
        if (Clock::now() > deadline) return std::nullopt;
    shown.drawn = Clock::now();
    return shown;
}

// One row's desktop: the toolkit's test application, with or without a
// compositing manager (xcompmgr; without one the panel draws its faint
// paint over a capture of the screen beneath it), the fade-in of new
// suggestions on (as it is by default) or off.
struct Row {
    Toolkit toolkit = Toolkit::gtk3;
    bool compositor = false;
    bool fadeIn = true;
    // The size of the document before the typed line.
    std::size_t documentBytes = 0;
};

// The row's compositing manager and fade for as long as it lives; the
// desktop as it was afterwards.
class RowSetting {
public:
    RowSetting(Desktop& d, const Row& row) : d_(d), row_(row) {
        if (!row.fadeIn) d.dravel->setFadeInSuggestions(false);
        if (!row.compositor) return;
        auto launched = dt::AccessibleDesktop::shared().launcher().launch({.executable = "/usr/bin/xcompmgr"}, {});
        if (!launched) {
            error_ = "xcompmgr did not start";
            return;
        }
        compositor_ = *launched;
        if (!pollUntil([&] { return d.probe->selectionOwner("_NET_WM_CM_S0") != XCB_NONE; }, std::chrono::seconds(10),
                       true))
            error_ = "xcompmgr never took the compositing manager's selection";
    }
    ~RowSetting() {
        if (compositor_) {
            compositor_->terminate();
            pollUntil([&] { return d_.probe->selectionOwner("_NET_WM_CM_S0") == XCB_NONE; }, std::chrono::seconds(10),
                      true);
        }
        if (!row_.fadeIn) d_.dravel->setFadeInSuggestions(true);
    }
    const std::string& error() const { return error_; }

private:
    Desktop& d_;
    Row row_;
    std::shared_ptr<platform::RunningProcess> compositor_;
    std::string error_;
};

// How long after keys the application still takes a change of the field's
// text for theirs (the host publishing them late) and asks for a suggestion
// for it: a text set within it would bring ghost text before the timed key,
// which would then type into it rather than bring a suggestion of its own.
constexpr auto kKeysOwnPublications = std::chrono::milliseconds(1100);

void BM_KeystrokeToGhostText(benchmark::State& state, Row row) {
    Desktop& d = desktop();
    const bool document = row.documentBytes > 0;
    if (!ready(state, d, row.toolkit, document)) return;
    const RowSetting setting(d, row);
    if (!setting.error().empty()) {
        state.SkipWithError(setting.error().c_str());
        return;
    }
    const std::string base = "The weather is";
    const std::string words[] = {"nice", "cold", "dark", "mild", "fine", "good"};
    const xcb_keycode_t space = d.probe->unshiftedKeycode(' ');
    std::vector<double> drawn, mapped, toTap, toSnapshot, pipeline, overlay, draw;
    std::size_t round = 0, missed = 0, ghostBeforeKey = 0;
    Instant lastKey{};
    // A document is set once, scrolled to its end; each round then types a
    // line that ends with a word there, as a person writing at its end would.
    bool documentSet = false;
    for (auto _ : state) {
        // Untimed: the text set to end with a word (which hides what showed
        // before: the text left it), once the last key's own publications
        // are over, and the line as it shows without ghost text.
        std::optional<CaretRect> caret;
        std::optional<LineImage> line;
        for (int attempt = 0;; ++attempt) {
            std::this_thread::sleep_until(lastKey + kKeysOwnPublications);
            const std::string& word = words[round++ % std::size(words)];
            bool read = false;
            if (!document)
                read = d.setText(base + " " + word);
            else if (documentSet)
                read = d.typeText("\n" + base + " " + word);
            else
                read = documentSet = d.setText(documentOf(row.documentBytes) + base + " " + word);
            if (!read) {
                state.SkipWithError("the application never read the text set");
                return;
            }
            caret = d.caretOnScreen();
            line = caret ? steadyLine(*d.probe, *caret) : std::nullopt;
            if (!line) {
                state.SkipWithError("no caret or no steady line");
                return;
            }
            if (!d.dravel->log().ghostShownSince()) break;
            // Ghost text for the text set (the key would type into it):
            // counted, and the text set again.
            ++ghostBeforeKey;
            lastKey = Clock::now();
            if (attempt == 2) {
                state.SkipWithError("ghost text shows for every text set");
                return;
            }
        }
        d.probe->takeMapped();

        // The space after the word: a new suggestion.
        const Instant start = Clock::now();
        lastKey = start;
        d.probe->sendKeycode(space);
        const auto shown = waitForGhost(d, *caret, *line, start + std::chrono::seconds(5));
        if (!shown) {
            // Counted apart, kept out of the figures.
            ++missed;
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
            continue;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown->drawn - start).count());
        drawn.push_back(ms(shown->drawn - start));
        mapped.push_back(ms(shown->mapped - start));
        const Instant tap = d.dravel->lastKeyDown();
        const auto snapshot = d.dravel->log().first(Stage::focusSnapshot, tap);
        auto presented = snapshot ? d.dravel->log().first(Stage::ghostPresented, *snapshot) : std::nullopt;
        if (tap >= start && snapshot && presented && *presented <= shown->drawn) {
            toTap.push_back(ms(tap - start));
            toSnapshot.push_back(ms(*snapshot - tap));
            pipeline.push_back(ms(*presented - *snapshot));
            // The overlay's own share: from the later of the field's text and
            // the engine's answer (often ready first: it starts on the key).
            const auto answered = d.dravel->log().last(Stage::engineAnswered, *presented);
            overlay.push_back(
                ms(*presented - std::max(*snapshot, answered && *answered >= tap ? *answered : *snapshot)));
            draw.push_back(ms(shown->drawn - *presented));
        }
    }
    state.counters["drawn_median_ms"] = percentile(drawn, 0.5);
    state.counters["drawn_p99_ms"] = percentile(drawn, 0.99);
    state.counters["mapped_median_ms"] = percentile(mapped, 0.5);
    state.counters["mapped_p99_ms"] = percentile(mapped, 0.99);
    state.counters["event_to_tap_ms"] = percentile(toTap, 0.5);
    state.counters["tap_to_snapshot_ms"] = percentile(toSnapshot, 0.5);
    state.counters["pipeline_ms"] = percentile(pipeline, 0.5);
    state.counters["overlay_ms"] = percentile(overlay, 0.5);
    state.counters["draw_ms"] = percentile(draw, 0.5);
    state.counters["split_keys"] = static_cast<double>(toTap.size());
    state.counters["missed"] = static_cast<double>(missed);
    state.counters["ghost_before_key"] = static_cast<double>(ghostBeforeKey);
}
BENCHMARK_CAPTURE(BM_KeystrokeToGhostText, GTK3, Row{Toolkit::gtk3})
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToGhostText, GTK4, Row{Toolkit::gtk4})
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToGhostText, Qt5, Row{Toolkit::qt5})
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToGhostText, GTK3_compositor, Row{Toolkit::gtk3, true})
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToGhostText, GTK3_no_fade, Row{Toolkit::gtk3, false, false})
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToGhostText, GTK3_no_fade_compositor, Row{Toolkit::gtk3, true, false})
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// At the end of a document of each size, in each toolkit.
BENCHMARK_CAPTURE(BM_KeystrokeToGhostText, GTK3_1KB, Row{Toolkit::gtk3, false, true, 1024})
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToGhostText, GTK3_64KB, Row{Toolkit::gtk3, false, true, 64 * 1024})
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToGhostText, GTK3_1MB, Row{Toolkit::gtk3, false, true, 1024 * 1024})
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToGhostText, GTK4_1KB, Row{Toolkit::gtk4, false, true, 1024})
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToGhostText, GTK4_64KB, Row{Toolkit::gtk4, false, true, 64 * 1024})
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToGhostText, GTK4_1MB, Row{Toolkit::gtk4, false, true, 1024 * 1024})
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToGhostText, Qt5_1KB, Row{Toolkit::qt5, false, true, 1024})
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToGhostText, Qt5_64KB, Row{Toolkit::qt5, false, true, 64 * 1024})
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeToGhostText, Qt5_1MB, Row{Toolkit::qt5, false, true, 1024 * 1024})
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FirstReadOfADocument(benchmark::State& state, Row row) {
    Desktop& d = desktop();
    if (!ready(state, d, row.toolkit, true)) return;
    if (!d.setText(documentOf(row.documentBytes) + "The weather is")) {
        state.SkipWithError("the application never read the text set");
        return;
    }
    // Untimed: the document shown at its end, its lines drawn, as an editor
    // shows a file open there.
    const auto caret = d.caretOnScreen();
    if (!caret || !steadyLine(*d.probe, *caret)) {
        state.SkipWithError("the document's end never showed");
        return;
    }
    const xcb_keycode_t space = d.probe->unshiftedKeycode(' ');
    const xcb_keycode_t backspace = d.probe->unshiftedKeycode(0xff08);
    std::vector<double> snapshots;
    std::size_t noGhost = 0;
    for (auto _ : state) {
        // Untimed: the focus on the entry, seen there.
        const Instant away = Clock::now();
        d.app->focus("entry");
        if (!pollUntil([&] { return d.dravel->log().first(Stage::focusSnapshot, away).has_value(); },
                       std::chrono::seconds(10), true)) {
            state.SkipWithError("the application never saw the focus on the entry");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The focus back on the document and a space typed at once.
        const Instant start = Clock::now();
        d.app->focus(d.widget);
        d.probe->sendKeycode(space);
        const bool shown = pollUntil(
            [&] {
                const auto since = d.dravel->log().ghostShownSince();
                return since && *since >= start;
            },
            std::chrono::seconds(30), true);
        if (const auto snapshot = d.dravel->log().first(Stage::focusSnapshot, start))
            snapshots.push_back(ms(*snapshot - start));
        if (shown) {
            state.SetIterationTime(std::chrono::duration<double>(*d.dravel->log().ghostShownSince() - start).count());
        } else {
            ++noGhost;
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        }
        // Untimed: the space taken back, its publications over.
        d.probe->sendKeycode(backspace);
        std::this_thread::sleep_for(kKeysOwnPublications);
    }
    state.counters["snapshot_median_ms"] = percentile(snapshots, 0.5);
    state.counters["snapshot_p99_ms"] = percentile(snapshots, 0.99);
    state.counters["no_ghost"] = static_cast<double>(noGhost);
}
BENCHMARK_CAPTURE(BM_FirstReadOfADocument, GTK3_1KB, Row{Toolkit::gtk3, false, true, 1024})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstReadOfADocument, GTK3_64KB, Row{Toolkit::gtk3, false, true, 64 * 1024})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstReadOfADocument, GTK3_1MB, Row{Toolkit::gtk3, false, true, 1024 * 1024})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstReadOfADocument, GTK4_1KB, Row{Toolkit::gtk4, false, true, 1024})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstReadOfADocument, GTK4_64KB, Row{Toolkit::gtk4, false, true, 64 * 1024})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstReadOfADocument, GTK4_1MB, Row{Toolkit::gtk4, false, true, 1024 * 1024})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstReadOfADocument, Qt5_1KB, Row{Toolkit::qt5, false, true, 1024})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstReadOfADocument, Qt5_64KB, Row{Toolkit::qt5, false, true, 64 * 1024})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstReadOfADocument, Qt5_1MB, Row{Toolkit::qt5, false, true, 1024 * 1024})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_KeysTypedIntoTheGhost(benchmark::State& state, Row row) {
    Desktop& d = desktop();
    if (!ready(state, d, row.toolkit, true)) return;
    const std::string base = documentOf(row.documentBytes) + "The weather is ";
    const std::string typed = "sunny and warm ";
    double lost = 0, kept = 0, cpuPerKey = 0;
    for (auto _ : state) {
        if (!d.reset(base)) {
            state.SkipWithError("no ghost text after the reset");
            return;
        }
        const auto lostBefore = d.dravel->log().count(Stage::anchorLost);
        const auto cpuBefore = d.dravel->mainThreadCPUTime();
        const Instant start = Clock::now();
        for (std::size_t i = 0; i < typed.size(); ++i) {
            std::this_thread::sleep_until(start + i * std::chrono::milliseconds(100));
            d.probe->type(typed.substr(i, 1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto cpu = d.dravel->mainThreadCPUTime() - cpuBefore;
        const double perKey = std::chrono::duration<double>(cpu).count() / static_cast<double>(typed.size());
        state.SetIterationTime(perKey);
        cpuPerKey += perKey * 1000;
        lost += static_cast<double>(d.dravel->log().count(Stage::anchorLost) - lostBefore);
        kept += d.dravel->log().ghostShownSince().has_value();
    }
    state.counters["cpu_per_key_ms"] = benchmark::Counter(cpuPerKey, benchmark::Counter::kAvgIterations);
    state.counters["anchor_lost"] = benchmark::Counter(lost, benchmark::Counter::kAvgIterations);
    state.counters["ghost_kept"] = benchmark::Counter(kept, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_KeysTypedIntoTheGhost, GTK3_1KB, Row{Toolkit::gtk3, false, true, 1024})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeysTypedIntoTheGhost, GTK3_64KB, Row{Toolkit::gtk3, false, true, 64 * 1024})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeysTypedIntoTheGhost, GTK3_1MB, Row{Toolkit::gtk3, false, true, 1024 * 1024})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeysTypedIntoTheGhost, GTK4_1KB, Row{Toolkit::gtk4, false, true, 1024})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeysTypedIntoTheGhost, GTK4_1MB, Row{Toolkit::gtk4, false, true, 1024 * 1024})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeysTypedIntoTheGhost, Qt5_1KB, Row{Toolkit::qt5, false, true, 1024})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeysTypedIntoTheGhost, Qt5_1MB, Row{Toolkit::qt5, false, true, 1024 * 1024})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_AcceptWordToTextInApplication(benchmark::State& state) {
    Desktop& d = desktop();
    if (!ready(state, d)) return;
    const std::string base = "The weather is ";
    const xcb_keycode_t tab = d.probe->unshiftedKeycode(kTab);
    std::vector<double> accepted;
    bool fresh = false;
    std::size_t passedThrough = 0;
    for (auto _ : state) {
        // Untimed: a suggestion with words left to take, and the keys held.
        std::string before = d.app->text(d.widget).value_or("");
        if (!fresh || before.ends_with("today") || !d.ghostShows()) {
            if (!d.reset(base)) {
                state.SkipWithError("no ghost text after the reset");
                return;
            }
            before = base;
            fresh = true;
        }
        const auto shown = d.dravel->log().count(Stage::ghostPresented);
        const Instant start = Clock::now();
        d.probe->sendKeycode(tab);
        // The word arrives a character at a time: done when the text holds
        // it whole, up to the next space of the suggestion or its end.
        std::string after;
        const auto wholeWord = [&] {
            if (after.size() <= before.size() || !after.starts_with(base)) return false;
            const std::string_view taken = std::string_view(after).substr(base.size());
            const std::string_view suggestion(kForced);
            return suggestion.starts_with(taken) &&
                   (taken.size() == suggestion.size() || suggestion[taken.size()] == ' ');
        };
        const bool arrived = pollUntil(
            [&] {
                after = d.app->text(d.widget).value_or(before);
                return wholeWord() || after.find('\t') != std::string::npos;
            },
            std::chrono::seconds(5));
        const Instant end = Clock::now();
        if (arrived && !wholeWord()) {
            // The suggestion went between the look at the log and the key
            // (a late read of the field, say): counted, kept out of the
            // figures, and the text set afresh.
            ++passedThrough;
            fresh = false;
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            continue;
        }
        if (!arrived) {
            state.SkipWithError(("Tab gave \"" + after + "\" after \"" + before + "\"").c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        accepted.push_back(ms(end - start));
        // Untimed: the rest shows again, its keys held, before the next Tab.
        if (!after.ends_with("today"))
            pollUntil([&] { return d.dravel->log().count(Stage::ghostPresented) > shown; }, std::chrono::seconds(10),
                      true);
    }
    state.counters["median_ms"] = percentile(accepted, 0.5);
    state.counters["p99_ms"] = percentile(accepted, 0.99);
    state.counters["tab_reached_application"] = static_cast<double>(passedThrough);
}
BENCHMARK(BM_AcceptWordToTextInApplication)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

// The length of the longest common subsequence of two texts.
std::size_t commonSubsequence(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1, 0), next(b.size() + 1, 0);
    for (char ca : a) {
        for (std::size_t j = 0; j < b.size(); ++j)
            next[j + 1] = ca == b[j] ? row[j] + 1 : std::max(next[j], row[j + 1]);
        std::swap(row, next);
    }
    return row[b.size()];
}

void BM_TypingAt60CharactersPerSecond(benchmark::State& state) {
    Desktop& d = desktop();
    if (!ready(state, d)) return;
    const std::string base = "The weather is ";
    // The suggestion typed through, then words of the typist's own.
    const std::string phrases[] = {"sunny and warm today ", "so we walk along the river ", "sunny and warm ",
                                   "then rain comes in the evening "};
    std::string typed;
    while (typed.size() < static_cast<std::size_t>(state.range(0)))
        for (const auto& phrase : phrases) typed += phrase;
    typed.resize(static_cast<std::size_t>(state.range(0)));
    xcb_keycode_t codes[128] = {};
    for (char c : typed)
        codes[static_cast<unsigned char>(c)] = d.probe->unshiftedKeycode(static_cast<unsigned char>(c));
    double lost = 0, extra = 0, equal = 0, shows = 0;
    for (auto _ : state) {
        if (!d.reset(base)) {
            state.SkipWithError("no ghost text after the reset");
            return;
        }
        const auto shownBefore = d.dravel->log().count(Stage::ghostPresented);
        const Instant start = Clock::now();
        for (std::size_t i = 0; i < typed.size(); ++i) {
            std::this_thread::sleep_until(start + i * std::chrono::microseconds(16667));
            d.probe->sendKeycode(codes[static_cast<unsigned char>(typed[i])]);
        }
        const std::string expected = base + typed;
        std::string received;
        pollUntil(
            [&] {
                received = d.app->text(d.widget).value_or("");
                return received == expected;
            },
            std::chrono::seconds(10));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        const std::size_t common = commonSubsequence(expected, received);
        lost += static_cast<double>(expected.size() - common);
        extra += static_cast<double>(received.size() - common);
        equal += received == expected;
        shows += static_cast<double>(d.dravel->log().count(Stage::ghostPresented) - shownBefore);
        if (received != expected)
            std::fprintf(stderr, "typed:    %s\nreceived: %s\n", expected.c_str(), received.c_str());
    }
    state.counters["keys"] = static_cast<double>(typed.size());
    state.counters["lost"] = benchmark::Counter(lost, benchmark::Counter::kAvgIterations);
    state.counters["extra"] = benchmark::Counter(extra, benchmark::Counter::kAvgIterations);
    state.counters["equal"] = benchmark::Counter(equal, benchmark::Counter::kAvgIterations);
    state.counters["ghost_presentations"] = benchmark::Counter(shows, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TypingAt60CharactersPerSecond)->Arg(480)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

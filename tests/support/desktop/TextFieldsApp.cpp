#include "tests/support/desktop/TextFieldsApp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace dravel::testing {

namespace {

std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[i + 1] == 'n' ? '\n' : text[i + 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The answer's words after its first one, when it starts with `word`.
std::optional<std::string> after(const std::string& answer, std::string_view word) {
    if (answer.rfind(std::string(word) + " ", 0) != 0) return std::nullopt;
    return answer.substr(word.size() + 1);
}

}  // namespace

const char* TextFieldsApp::name(Toolkit toolkit) {
    switch (toolkit) {
        case Toolkit::gtk3:
            return "GTK 3";
        case Toolkit::gtk4:
            return "GTK 4";
        case Toolkit::qt5:
            return "Qt 5";
    }
    return "";
}

std::string TextFieldsApp::testName(const ::testing::TestParamInfo<Toolkit>& toolkit) {
    switch (toolkit.param) {
        case Toolkit::gtk3:
            return "Gtk3";
        case Toolkit::gtk4:
            return "Gtk4";
        case Toolkit::qt5:
            return "Qt5";
    }
    return "";
}

std::unique_ptr<TextFieldsApp> TextFieldsApp::launch(platform::ProcessLaunching& launcher, Toolkit toolkit, int x,
                                                     int y, ViewCreation view) {
    std::unique_ptr<TextFieldsApp> app(new TextFieldsApp());
    app->toolkit_ = toolkit;
    char folderTemplate[] = "/tmp/dravel-text-fields-XXXXXX";
    if (!::mkdtemp(folderTemplate)) return nullptr;
    app->folder_ = folderTemplate;
    const auto fifo = app->folder_ / "commands";
    if (::mkfifo(fifo.c_str(), 0600) != 0) return nullptr;
    // Read and write: opening never waits for the other end.
    app->commands_ = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    if (app->commands_ < 0) return nullptr;

    platform::ProcessRequest request;
    request.arguments = {fifo.string(), std::to_string(x), std::to_string(y)};
    if (view == ViewCreation::afterActivation) {
        if (toolkit != Toolkit::gtk4) return nullptr;
        request.arguments.push_back("late");
    }
    request.environmentRemovals = {"NO_AT_BRIDGE", "GTK_MODULES"};
    switch (toolkit) {
        case Toolkit::gtk3:
            request.executable = DRAVEL_TEST_GTK_APP_PATH;
            request.environmentOverrides = {{"GSETTINGS_BACKEND", "memory"}, {"GTK_THEME", "Adwaita"}};
            break;
        case Toolkit::gtk4:
            request.executable = DRAVEL_TEST_GTK4_APP_PATH;
            // Drawn by cairo: no GL context to set up on a virtual server.
            request.environmentOverrides = {{"GSETTINGS_BACKEND", "memory"},
                                            {"GTK_THEME", "Adwaita"},
                                            {"GDK_BACKEND", "x11"},
                                            {"GSK_RENDERER", "cairo"}};
            break;
        case Toolkit::qt5:
            request.executable = DRAVEL_TEST_QT_APP_PATH;
            // Qt publishes its tree only where told to; nothing of the user's
            // desktop settings (scale, theme) is read.
            request.environmentOverrides = {{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                                            {"QT_ACCESSIBILITY", "1"},
                                            {"QT_QPA_PLATFORM", "xcb"},
                                            {"QT_XCB_GL_INTEGRATION", "none"},
                                            {"QT_AUTO_SCREEN_SCALE_FACTOR", "0"},
                                            {"QT_SCALE_FACTOR", "1"}};
            request.environmentRemovals.push_back("QT_QPA_PLATFORMTHEME");
            request.environmentRemovals.push_back("QT_STYLE_OVERRIDE");
            break;
    }
    request.standardOutput = platform::ProcessStream::pipe;
    TextFieldsApp* raw = app.get();
    platform::ProcessHandlers handlers;
    handlers.onStandardOutput = [raw](std::string_view chunk) { raw->received(chunk); };
    auto started = launcher.launch(std::move(request), std::move(handlers));
    if (!started) return nullptr;
    app->process_ = *started;
    auto ready = app->nextLine(std::chrono::steady_clock::now() + answerLimit);
    if (!ready || ready->rfind("ready ", 0) != 0) return nullptr;
    return app;
}

TextFieldsApp::~TextFieldsApp() {
    if (process_) {
        process_->terminate();
        process_->waitUntilExit();
    }
    if (commands_ >= 0) ::close(commands_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void TextFieldsApp::received(std::string_view chunk) {
    std::lock_guard lock(mutex_);
    partial_.append(chunk);
    std::size_t newline;
    while ((newline = partial_.find('\n')) != std::string::npos) {
        lines_.push_back(partial_.substr(0, newline));
        partial_.erase(0, newline + 1);
    }
    arrived_.notify_all();
}

std::optional<std::string> TextFieldsApp::nextLine(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_until(lock, deadline, [&] { return !lines_.empty(); })) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

std::string TextFieldsApp::send(std::string_view command) {
    const std::string line = std::string(command) + "\n";
    if (::write(commands_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    return nextLine(std::chrono::steady_clock::now() + answerLimit).value_or("");
}

bool TextFieldsApp::focus(std::string_view widget) { return send("focus " + std::string(widget)) == "ok"; }

bool TextFieldsApp::setText(std::string_view widget, std::string_view text) {
    return send("set " + std::string(widget) + " " + escaped(text)) == "ok";
}

bool TextFieldsApp::setFont(std::string_view widget, double points, std::string_view family) {
    char size[32];
    std::snprintf(size, sizeof size, "%g", points);
    return send("style " + std::string(widget) + " " + size + " " + std::string(family)) == "ok";
}

bool TextFieldsApp::type(std::string_view widget, std::string_view text) {
    return send("type " + std::string(widget) + " " + escaped(text)) == "ok";
}

bool TextFieldsApp::select(std::string_view widget, int start, int end) {
    return send("select " + std::string(widget) + " " + std::to_string(start) + " " + std::to_string(end)) == "ok";
}

std::optional<std::string> TextFieldsApp::text(std::string_view widget) {
    auto rest = after(send("text " + std::string(widget)), "text");
    if (!rest) return std::nullopt;
    return unescaped(*rest);
}

std::optional<CaretRect> TextFieldsApp::caret(std::string_view widget) {
    auto rest = after(send("caret " + std::string(widget)), "caret");
    CaretRect r;
    if (!rest || std::sscanf(rest->c_str(), "%d %d %d %d", &r.x, &r.y, &r.width, &r.height) != 4) return std::nullopt;
    return r;
}

std::optional<FontReport> TextFieldsApp::font(std::string_view widget) {
    auto rest = after(send("font " + std::string(widget)), "font");
    if (!rest) return std::nullopt;
    std::istringstream in(*rest);
    FontReport f;
    if (!(in >> f.pointSize >> f.weight)) return std::nullopt;
    std::getline(in >> std::ws, f.family);
    return f;
}

std::vector<long> TextFieldsApp::lineStarts(std::string_view widget) {
    std::vector<long> starts;
    auto rest = after(send("lines " + std::string(widget)), "lines");
    if (!rest) return starts;
    std::istringstream in(*rest);
    long v;
    while (in >> v) starts.push_back(v);
    return starts;
}

std::optional<std::string> TextFieldsApp::title(std::string_view widget) {
    return after(send("title " + std::string(widget)), "title");
}

bool TextFieldsApp::showNote(std::string_view text) { return send("note " + escaped(text)) == "ok"; }

bool TextFieldsApp::publishView() { return send("publish view") == "ok"; }

bool TextFieldsApp::openDocument() { return send("open document") == "ok"; }

bool TextFieldsApp::hang(std::chrono::milliseconds duration) {
    return send("hang " + std::to_string(duration.count())) == "hanging";
}

}  // namespace dravel::testing

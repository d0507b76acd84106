#include "tools/terminal-host/TerminalHost.h"
#include "tools/terminal-host/HiddenReasonWording.h"

#include "Dravel/engines/DebugForcedSuggestionEngine.h"
#include "Dravel/engines/OpenAICompatibleEndpointConfiguration.h"
#include "Dravel/runtime/BundledRuntimeLocator.h"
#include "Dravel/settings/SuggestionEnumerations.h"

#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimKeyboard.h"
#include "Platform/sim/SimPasteboard.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace dravel::terminal {

namespace {

// The one terminal to put back at exit, for the paths that skip destructors.
std::mutex gExitRestoreMutex;
int gExitRestoreFd = -1;
int gExitRestoreOutputFd = -1;
termios gExitRestoreSettings{};

constexpr std::uint16_t kVKeyCode = 9;
constexpr std::string_view kLeaveScreen = "\x1b[0m\x1b[?25h\x1b[?2004l\x1b[?1049l";

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void restoreAtExit() {
    std::lock_guard lock(gExitRestoreMutex);
    if (gExitRestoreFd < 0) return;
    writeAll(gExitRestoreOutputFd, kLeaveScreen);
    tcsetattr(gExitRestoreFd, TCSAFLUSH, &gExitRestoreSettings);
    gExitRestoreFd = -1;
}

}  // namespace

// ---- RawTerminal

RawTerminal::RawTerminal(int inputFd, int outputFd) : inputFd_(inputFd), outputFd_(outputFd) {
    if (!isatty(inputFd_) || tcgetattr(inputFd_, &saved_) != 0) {
        error_ = "standard input is not a terminal";
        return;
    }
    termios raw = saved_;
    // Bytes as they come: no echo, no line editing, no signals from keys
    // (Ctrl-C arrives as a byte), no flow control, no output translation.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    {
        std::lock_guard lock(gExitRestoreMutex);
        static const bool registered = std::atexit(restoreAtExit) == 0;
        (void)registered;
        gExitRestoreFd = inputFd_;
        gExitRestoreOutputFd = outputFd_;
        gExitRestoreSettings = saved_;
    }
    if (tcsetattr(inputFd_, TCSAFLUSH, &raw) != 0) {
        error_ = "the terminal cannot be put in raw mode";
        std::lock_guard lock(gExitRestoreMutex);
        gExitRestoreFd = -1;
        return;
    }
    active_ = true;
    // Pastes come bracketed, so that they reach the field as one paste.
    writeAll(outputFd_, "\x1b[?1049h\x1b[?2004h\x1b[H\x1b[J");
}

RawTerminal::~RawTerminal() { restore(); }

void RawTerminal::restore() {
    if (!active_) return;
    active_ = false;
    std::lock_guard lock(gExitRestoreMutex);
    writeAll(outputFd_, kLeaveScreen);
    tcsetattr(inputFd_, TCSAFLUSH, &saved_);
    gExitRestoreFd = -1;
}

// ---- TerminalHost

TerminalHost::TerminalHost(DesktopLaunch& launch, const GhostTextSource& ghostText, int inputFd,
                           int outputFd)
    : launch_(launch), ghostText_(ghostText), inputFd_(inputFd), outputFd_(outputFd) {
    strokes_.reserve(16);
    frame_.reserve(4096);
}

TerminalHost::~TerminalHost() {
    pollTimer_.cancel();
    stopping_ = true;
    if (wakePipe_[1] >= 0) writeAll(wakePipe_[1], "x");
    if (reader_.joinable()) reader_.join();
    for (int fd : wakePipe_)
        if (fd >= 0) ::close(fd);
}

void TerminalHost::start() {
    launchWritingApplication();
    auto& settings = launch_.delegate().environment().suggestionSettings();
    const auto& accept = settings.shortcuts().acceptanceBinding().get();
    const auto& full = settings.shortcuts().fullAcceptanceShortcut().get();
    view_.header = std::string("Dravel in a simulated ") + applicationName + " | " + accept.label +
                   ": next word | " + full.displayLabel(accept) +
                   ": whole suggestion | Esc: dismiss | Ctrl-C: quit";
    updateNotice();

    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) wakePipe_[0] = wakePipe_[1] = -1;
    reader_ = std::thread([this, owner = lifetime_.handle()] { readInput(owner); });
    pollTimer_ = launch_.runLoop().scheduleRepeating(pollInterval, lifetime_, [this] { poll(); });
    launch_.runLoop().post(lifetime_, [this] { refresh(); });
}

void TerminalHost::launchWritingApplication() {
    auto& desktop = launch_.desktop();
    auto& app = desktop.launch({applicationBundleIdentifier, applicationName, sim::HostProfile::standard()});
    auto& window = app.addWindow("Untitled", platform::Rect{{160, 120}, {1000, 680}});
    auto loaded = desktop.load(window, nlohmann::json{
                                           {"role", "AXTextArea"},
                                           {"frame", {180, 170, 960, 610}},
                                           {"value", ""},
                                           {"selection", {0, 0}},
                                           {"font", {{"name", "Helvetica"}, {"family", "Helvetica"}, {"size", 13}}},
                                           {"identifier", "document"},
                                           {"focused", true},
                                       });
    field_ = loaded ? *loaded : nullptr;
    desktop.activate(app.processIdentifier());
}

void TerminalHost::readInput(const platform::LifetimeHandle& owner) {
    char buffer[256];
    while (!stopping_) {
        pollfd fds[2] = {{inputFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        const int ready = ::poll(fds, wakePipe_[0] >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (stopping_ || (fds[1].revents & POLLIN)) return;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t n = ::read(inputFd_, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;  // the terminal is gone
        launch_.runLoop().post(owner, [this, bytes = std::string(buffer, static_cast<std::size_t>(n))] { receive(bytes); });
    }
    if (!stopping_) {
        launch_.runLoop().post(owner, [this] { launch_.terminate(); });
    }
}

void TerminalHost::receive(const std::string& bytes) {
    if (launch_.isTerminating()) return;
    receivedSinceLastPoll_ = true;
    strokes_.clear();
    decoder_.feed(bytes, strokes_);
    for (const auto& stroke : strokes_) {
        press(stroke);
        if (launch_.isTerminating()) return;
    }
    refresh();
}

void TerminalHost::press(const KeyStroke& stroke) {
    if (stroke.kind == KeyStroke::Kind::quit) {
        launch_.terminate();
        return;
    }
    if (stroke.kind == KeyStroke::Kind::paste) {
        // As on the desktop: the text goes to the pasteboard, Command-V
        // pastes it into the field in one edit.
        launch_.world().pasteboard().copy(stroke.text);
        launch_.keyboard().press(kVKeyCode, "v", platform::kEventFlagMaskCommand);
        return;
    }
    launch_.keyboard().press(stroke.keyCode, stroke.text, stroke.flags);
}

void TerminalHost::poll() {
    if (launch_.isTerminating()) return;
    // An Escape with nothing after it for a whole interval is the Escape key.
    if (decoder_.hasPending() && !receivedSinceLastPoll_) {
        strokes_.clear();
        decoder_.flush(strokes_);
        for (const auto& stroke : strokes_) press(stroke);
    }
    receivedSinceLastPoll_ = false;
    refresh();
}

void TerminalHost::updateNotice() {
    view_.notice = standingNotices_;
    // The frame wraps it at spaces to the width, so that the path shows whole.
    if (const auto& problem = launch_.settingsFileStatus()) view_.notice.push_back(*problem);
    auto& settings = launch_.delegate().environment().suggestionSettings();
    if (settings.selectedEngine().get() != SuggestionEngineKind::llamaOpenSource) return;
    // The debug engine answers without any model.
    if (DebugForcedSuggestionEngine::isActive(launch_.defaults(), launch_.process())) return;
    BundledRuntimeLocator locator(launch_.bundle(), launch_.folders(), launch_.defaults());
    if (!locator.availableModels(LlamaRuntimeConfiguration::standard()).empty()) return;
    view_.notice.insert(view_.notice.end(), {
        "No model found. The local engine reads GGUF files from:",
        "  " + locator.defaultRuntimeDirectory().string(),
        "(the folder may be a link; a link to a file is not read: link its folder or copy it)",
        "Put one there and restart, or use an OpenAI-compatible server:",
        "  dravel-terminal-host --endpoint http://127.0.0.1:8080/v1 --model NAME",
        "Typing works meanwhile; suggestions come once an engine is ready.",
    });
}

void TerminalHost::fillStatus() {
    auto& environment = launch_.delegate().environment();
    auto& settings = environment.suggestionSettings();
    const SuggestionEngineKind engine = settings.selectedEngine().get();
    const RuntimeBootstrapState& runtime = environment.runtimeModel().state().get();
    const bool debugEngine = DebugForcedSuggestionEngine::isActive(launch_.defaults(), launch_.process());
    if (static_cast<int>(engine) != seenEngine_ || !(runtime == seenRuntimeState_) || debugEngine != seenDebugEngine_) {
        seenDebugEngine_ = debugEngine;
        seenEngine_ = static_cast<int>(engine);
        seenRuntimeState_ = runtime;
        updateNotice();
    }

    std::string& status = view_.engineStatus;
    status.clear();
    if (debugEngine) {
        status += "Engine: debug engine, answering with its fixed text";
    } else switch (engine) {
        case SuggestionEngineKind::llamaOpenSource:
            status += "Engine: local model | ";
            switch (runtime.kind) {
                case RuntimeBootstrapState::Kind::loading: status += "loading: "; break;
                case RuntimeBootstrapState::Kind::ready: status += "ready: "; break;
                case RuntimeBootstrapState::Kind::failed: status += "failed: "; break;
                case RuntimeBootstrapState::Kind::idle: status += "not started"; break;
            }
            status += runtime.message;
            break;
        case SuggestionEngineKind::openAICompatible:
            status += "Engine: OpenAI-compatible server ";
            // Only a valid address is shown, which holds no user name or
            // password; an invalid one is described instead.
            if (auto configuration = makeEndpointConfiguration(settings)) {
                status += configuration->baseURL().absoluteString();
                status += " (";
                status += configuration->modelName();
                status += ") | ";
                status += environment.connectionModel().phase().get().statusText();
            } else {
                status += "| ";
                status += configuration.error().description();
            }
            break;
        case SuggestionEngineKind::appleIntelligence:
            status += "Engine: system model (simulated)";
            break;
    }

    std::string& line = view_.suggestionStatus;
    line.assign("Suggestions: ");
    if (!settings.isGloballyEnabled().get()) line += "off";
    else if (settings.isTemporarilyPaused()) line += "paused";
    else line += "on";
    ghostText_.read(view_.ghostText, hiddenReason_);
    if (!view_.ghostText.empty()) {
        line += " | ghost text shown";
    } else {
        line += " | ghost text hidden";
        if (const std::string plain = HiddenReasonWording::plain(hiddenReason_); !plain.empty()) {
            line += ": ";
            line += plain;
        }
    }
}

// The macro preview or the emoji picker's list, as the panels show them.
void TerminalHost::fillInlinePanel() {
    view_.panel.clear();
    auto& environment = launch_.delegate().environment();
    auto& preview = environment.inlinePreviewPanel();
    if (preview.isShown()) {
        std::string line = preview.model().previewText.get();
        if (const auto& label = preview.model().acceptKeyLabel.get()) line += "  [" + *label + "]";
        view_.panel.push_back(std::move(line));
    }
    auto& ribbon = environment.emojiPickerPanel();
    if (ribbon.isShown()) {
        const auto& matches = ribbon.model().matches.get();
        const int selected = ribbon.model().selectedIndex.get();
        std::string line = ":" + ribbon.model().query.get() + "  ";
        if (matches.empty() && !ribbon.model().query.get().empty()) line += "No emoji";
        for (std::size_t i = 0; i < matches.size(); ++i) {
            const bool isSelected = static_cast<int>(i) == selected;
            line += isSelected ? "[" : " ";
            line += matches[i].displayGlyph;
            line += isSelected ? "]" : " ";
        }
        view_.panel.push_back(std::move(line));
        if (static_cast<std::size_t>(selected) < matches.size() && !matches[selected].entry.aliases.empty())
            view_.panel.push_back(":" + matches[selected].entry.aliases.front() + ":  arrows choose, " +
                                  environment.suggestionSettings().shortcuts().acceptanceBinding().get().label +
                                  " inserts, Esc closes");
    }
}

void TerminalHost::refresh() {
    if (launch_.isTerminating()) return;
    if (field_ && field_->text) {
        const sim::SimText& text = *field_->text;
        const long units = static_cast<long>(text.value.size());
        const auto selection = text.selection.value_or(platform::TextRange{units, 0});
        const long location = std::clamp<long>(selection.location, 0, units);
        const long length = std::clamp<long>(selection.length, 0, units - location);
        if (text.value != seenFieldValue_ || location != seenSelectionLocation_ || length != seenSelectionLength_) {
            seenFieldValue_ = text.value;
            seenSelectionLocation_ = location;
            seenSelectionLength_ = length;
            const std::u16string_view value(text.value);
            view_.fieldText = sim::toUTF8(value);
            view_.selectionStart = sim::toUTF8(value.substr(0, static_cast<std::size_t>(location))).size();
            view_.selectionLength =
                sim::toUTF8(value.substr(static_cast<std::size_t>(location), static_cast<std::size_t>(length))).size();
        }
    }
    fillStatus();
    fillInlinePanel();
    winsize size{};
    if (::ioctl(outputFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        view_.rows = size.ws_row;
        view_.columns = size.ws_col;
    }
    if (hasShown_ && view_ == shown_) return;
    composeScreen(view_, nextScreen_);
    composeUpdate(hasShown_ ? &shownScreen_ : nullptr, nextScreen_, frame_);
    write(frame_);
    std::swap(shownScreen_, nextScreen_);
    shown_ = view_;
    hasShown_ = true;
}

void TerminalHost::write(const std::string& bytes) { writeAll(outputFd_, bytes); }

}  // namespace dravel::terminal

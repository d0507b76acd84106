// The terminal host: Dravel on the simulated desktop, with this terminal as
// the focused text field of a simulated writing application.

#include "tools/terminal-host/CrashReport.h"
#include "tools/terminal-host/GhostTextSource.h"
#include "tools/terminal-host/TerminalHost.h"
#include "tools/terminal-host/TerminalHostOptions.h"

#include "Launch/DesktopLaunch.h"

#include "Dravel/base/LoggingConfiguration.h"

#include "Platform/foundation/BundleInfo.h"
#include "Platform/foundation/Folders.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/log/LogFolder.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace dravel;

// The application and llama.cpp write their diagnostics to standard error,
// which would scribble over the screen: they go to an owner-only file in the
// log folder instead (a log folder that is a link is refused, as a linked
// file is), or nowhere, and then `problem` says why no log is kept.
struct Diagnostics {
    std::string path;  // empty when no log is kept
    std::string problem;
};

Diagnostics redirectDiagnostics() {
    const auto process = platform::ProcessInfo::current();
    platform::Folders folders(process);
    Diagnostics diagnostics;
    int fd = -1;
    if (auto logs = folders.logs(platform::BundleInfo::main().name)) {
        const auto path = *logs / "terminal-host.log";
        if (auto folder = platform::LogFolder::prepare(*logs); !folder) {
            diagnostics.problem = folder.error().description();
        } else if (auto opened = platform::openOwnerOnlyForAppend(path); !opened) {
            diagnostics.problem = opened.error().description();
        } else {
            fd = *opened;
            diagnostics.path = path.string();
        }
    } else {
        diagnostics.problem = "No folder for logs: neither XDG_STATE_HOME nor HOME is set.";
    }
    if (fd < 0) fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    return diagnostics;
}

// The debug mode's log files that could not be opened, each with why. The
// application says so on standard error, which goes to this host's log file:
// the screen says it too. Asked once the application has configured logging.
std::vector<std::string> refusedDebugLogs(const platform::ProcessInfo& process) {
    std::vector<std::string> lines;
    const LoggingSetup& logging = bootstrapLogging(process, nullptr);
    if (!logging.configuration || !logging.configuration->fileSinks()) return lines;
    for (const auto& writer : {logging.configuration->eventLogWriter(), logging.configuration->llmIOWriter()}) {
        if (!writer || !writer->logFileURL()) continue;
        if (auto problem = writer->openProblem())
            lines.push_back("No " + writer->logFileURL()->filename().string() + " log is kept for this run: " +
                            *problem);
    }
    return lines;
}

// ---- The watch over the application

pid_t gApplication = -1;

void forwardSignal(int signal) {
    if (gApplication > 0) ::kill(gApplication, signal);
}

// The lines the log gained in this run that tell why the application died:
// from the first sanitizer or runtime-error line on, else its last lines.
std::vector<std::string> reportLines(const std::string& logPath, std::streamoff from) {
    std::vector<std::string> lines;
    if (logPath.empty()) return lines;
    std::ifstream log(logPath, std::ios::binary);
    log.seekg(from);
    std::string line;
    while (std::getline(log, line)) lines.push_back(std::move(line));
    return terminal::CrashReport::linesToShow(std::move(lines));
}

// Runs the application in a child process and waits for it. When it ends
// by a signal or with a failure status, the terminal is put back (a crashed
// application cannot) and what the log gained about it, a sanitizer report
// above all, is shown on the terminal: its diagnostics otherwise go to the
// log file only. Returns in the child (nullopt) or the status to exit with.
std::optional<int> superviseApplication(const std::string& logPath) {
    termios saved{};
    const bool haveSettings = tcgetattr(STDIN_FILENO, &saved) == 0;
    std::error_code error;
    const std::streamoff logStart =
        logPath.empty() ? 0 : static_cast<std::streamoff>(std::filesystem::file_size(logPath, error));
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;  // no watch: run in this process
    if (child == 0) return std::nullopt;
    gApplication = child;
    for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) std::signal(signal, forwardSignal);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    const bool signalled = WIFSIGNALED(status);
    const int code = signalled ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    if (code == 0) return 0;
    if (haveSettings) {
        constexpr std::string_view leave = "\x1b[0m\x1b[?25h\x1b[?2004l\x1b[?1049l";
        (void)!::write(STDOUT_FILENO, leave.data(), leave.size());
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
    for (const auto& line : reportLines(logPath, error ? 0 : logStart)) std::fprintf(stdout, "%s\n", line.c_str());
    if (signalled) {
        std::fprintf(stdout, "dravel-terminal-host: Dravel stopped abnormally: signal %d (%s)", WTERMSIG(status),
                     strsignal(WTERMSIG(status)));
    } else {
        std::fprintf(stdout, "dravel-terminal-host: Dravel stopped abnormally: exit status %d", code);
    }
    if (!logPath.empty()) std::fprintf(stdout, "; its log: %s", logPath.c_str());
    std::fprintf(stdout, "\n");
    std::fflush(stdout);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto options = terminal::parseTerminalHostOptions(arguments);
    if (!options) {
        std::cerr << "dravel-terminal-host: " << options.error() << "\n\n" << terminal::terminalHostUsage();
        return 2;
    }
    if (options->showHelp) {
        std::cout << terminal::terminalHostUsage();
        return 0;
    }
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::cerr << "dravel-terminal-host: standard input and output must be a terminal\n";
        return 2;
    }
    std::setlocale(LC_CTYPE, "C.UTF-8");

    const Diagnostics diagnostics = redirectDiagnostics();
    const std::string& logPath = diagnostics.path;
    if (auto status = superviseApplication(logPath)) return *status;

    // The application sees its own arguments only.
    std::vector<const char*> applicationArgv{argv[0]};
    for (const auto& argument : options->applicationArguments) applicationArgv.push_back(argument.c_str());
    applicationArgv.push_back(nullptr);
    DesktopLaunch launch(static_cast<int>(applicationArgv.size() - 1), applicationArgv.data(), environ,
                                  // A trial registers nothing to open at login: the
                                  // login item is the simulated one.
                                  DesktopLaunch::Options{.hangupTerminates = true});

    auto& settings = launch.delegate().environment().suggestionSettings();
    if (options->endpointURL) {
        settings.setOpenAICompatibleBaseURL(*options->endpointURL);
        settings.setOpenAICompatibleModelName(*options->endpointModel);
        settings.setSelectedEngine(SuggestionEngineKind::openAICompatible);
    } else if (options->useLocalModel) {
        settings.setSelectedEngine(SuggestionEngineKind::llamaOpenSource);
    }

    auto ghostText = terminal::makeGhostTextSource(launch.delegate().environment());
    terminal::RawTerminal rawTerminal(STDIN_FILENO, STDOUT_FILENO);
    if (!rawTerminal.error().empty()) {
        std::fprintf(stdout, "dravel-terminal-host: %s\n", rawTerminal.error().c_str());
        return 1;
    }
    // Where no log is kept at all, that one line says it for every file.
    const std::vector<std::string> refusedLogs =
        diagnostics.problem.empty() ? refusedDebugLogs(launch.process()) : std::vector<std::string>{};
    int status = 0;
    {
        terminal::TerminalHost host(launch, *ghostText, STDIN_FILENO, STDOUT_FILENO);
        if (!diagnostics.problem.empty()) host.addNotice("No log is kept for this run: " + diagnostics.problem);
        for (const auto& line : refusedLogs) host.addNotice(line);
        host.start();
        status = launch.run();
    }
    rawTerminal.restore();
    if (!logPath.empty()) std::fprintf(stdout, "Dravel's log of this run: %s\n", logPath.c_str());
    else std::fprintf(stdout, "Dravel kept no log of this run: %s\n", diagnostics.problem.c_str());
    for (const auto& line : refusedLogs) std::fprintf(stdout, "%s\n", line.c_str());
    return status;
}

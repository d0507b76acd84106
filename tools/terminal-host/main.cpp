// The terminal host: Dravel on the simulated desktop, with this terminal as
// the focused text field of a simulated writing application.

#include "tools/terminal-host/GhostTextSource.h"
#include "tools/terminal-host/TerminalHost.h"
#include "tools/terminal-host/TerminalHostOptions.h"

#include "Dravel/app/launch/SimulatedDesktopLaunch.h"

#include "Platform/foundation/BundleInfo.h"
#include "Platform/foundation/Folders.h"
#include "Platform/foundation/ProcessInfo.h"

#include <clocale>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

extern char** environ;

namespace {

using namespace dravel;

// The application and llama.cpp write their diagnostics to standard error,
// which would scribble over the screen: they go to an owner-only file in the
// log folder instead (or nowhere without one). Returns the file's path.
std::string redirectDiagnostics() {
    const auto process = platform::ProcessInfo::current();
    platform::Folders folders(process);
    std::string shown;
    int fd = -1;
    if (auto logs = folders.logs(platform::BundleInfo::main().name)) {
        if (platform::createOwnerOnlyDirectory(*logs)) {
            const auto path = *logs / "terminal-host.log";
            if (auto opened = platform::openOwnerOnlyForAppend(path)) {
                fd = *opened;
                shown = path.string();
            }
        }
    }
    if (fd < 0) fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    return shown;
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

    const std::string logPath = redirectDiagnostics();

    // The application sees its own arguments only.
    std::vector<const char*> applicationArgv{argv[0]};
    for (const auto& argument : options->applicationArguments) applicationArgv.push_back(argument.c_str());
    applicationArgv.push_back(nullptr);
    SimulatedDesktopLaunch launch(static_cast<int>(applicationArgv.size() - 1), applicationArgv.data(), environ,
                                  // A trial registers nothing to open at login: the
                                  // login item is the simulated one.
                                  SimulatedDesktopLaunch::Options{.hangupTerminates = true});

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
    int status = 0;
    {
        terminal::TerminalHost host(launch, *ghostText, STDIN_FILENO, STDOUT_FILENO);
        host.start();
        status = launch.run();
    }
    rawTerminal.restore();
    if (!logPath.empty()) std::fprintf(stdout, "Dravel's log of this run: %s\n", logPath.c_str());
    return status;
}

// The process entry: starts the application on the real desktop of the X11
// session that $DISPLAY names (or, with --simulated, on the simulated
// desktop) and treats SIGINT and SIGTERM as the request to terminate; with
// --install-desktop-entry alone, puts the program in the application menu.

#include "Launch/DesktopLaunch.h"

#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
    // The application menu's entry is written and nothing else happens.
    if (argc == 2 && std::strcmp(argv[1], "--install-desktop-entry") == 0)
        return dravel::DesktopLaunch::installApplicationMenuEntry(argc, argv, environ);
    // --simulated is the launcher's own; the application sees the rest.
    std::vector<char*> arguments;
    bool simulated = false;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--simulated") == 0) {
            simulated = true;
            continue;
        }
        arguments.push_back(argv[i]);
    }
    arguments.push_back(nullptr);
    using Launch = dravel::DesktopLaunch;
    // The application proper registers itself to open at login for real.
    Launch launch(static_cast<int>(arguments.size() - 1), arguments.data(), environ,
                  {.desktop = simulated ? Launch::DesktopKind::simulated : Launch::DesktopKind::x11,
                   .loginItem = Launch::LoginItemKind::xdgAutostart});
    if (const auto& error = launch.startError()) {
        std::fprintf(stderr,
                     "Dravel cannot start: %s.\n"
                     "It shows its windows on an X11 desktop session; start it from one (or with DISPLAY naming "
                     "a reachable X server), or pass --simulated for the simulated desktop.\n",
                     error->c_str());
        return 1;
    }
    return launch.run();
}

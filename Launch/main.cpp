// The process entry: starts the application on the simulated desktop and
// treats SIGINT and SIGTERM as the request to terminate.

#include "Launch/SimulatedDesktopLaunch.h"

extern char** environ;

int main(int argc, char** argv) {
    // The application proper registers itself to open at login for real.
    dravel::SimulatedDesktopLaunch launch(
        argc, argv, environ,
        {.loginItem = dravel::SimulatedDesktopLaunch::LoginItemKind::xdgAutostart});
    return launch.run();
}

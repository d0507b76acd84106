// The process entry: starts the application on the simulated desktop and
// treats SIGINT and SIGTERM as the request to terminate.

#include "Dravel/app/launch/SimulatedDesktopLaunch.h"

extern char** environ;

int main(int argc, char** argv) {
    dravel::SimulatedDesktopLaunch launch(argc, argv, environ, {});
    return launch.run();
}

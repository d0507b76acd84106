// dravel-screenshots OUT_DIR: the documentation's pictures of the real
// windows, taken on the X display of $DISPLAY (scripts/screenshots starts a
// private one with a window manager and the accessibility bus).

#include "tests/support/screenshots/ScreenshotTour.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    char folder[] = "/tmp/dravel-screenshots-home-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::perror("dravel-screenshots: no home folder");
        return 1;
    }
    const std::filesystem::path home = folder;
    int status = 0;
    {
        dravel::testing::ScreenshotTour tour(argv[1], home);
        if (!tour.error().empty()) {
            std::fprintf(stderr, "dravel-screenshots: %s\n", tour.error().c_str());
            status = 1;
        } else {
            for (const std::string& missing : tour.run()) {
                std::fprintf(stderr, "dravel-screenshots: no picture of %s\n", missing.c_str());
                status = 1;
            }
        }
    }
    std::error_code error;
    std::filesystem::remove_all(home, error);
    return status;
}

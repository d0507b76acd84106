#include "Launch/ExitDeadline.h"

#include <unistd.h>

#include <cstdio>
#include <thread>

namespace dravel {

void ExitDeadline::arm(int status) {
    if (armed_.exchange(true)) return;
    // Its own thread, holding nothing of this object: it outlives whatever
    // the shutdown destroys, and the process ending ends it.
    std::thread([status] {
        std::this_thread::sleep_for(limit);
        static constexpr char kNote[] = "Dravel: shutting down took too long; quitting now.\n";
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, kNote, sizeof kNote - 1);
        ::_exit(status);
    }).detach();
}

}  // namespace dravel

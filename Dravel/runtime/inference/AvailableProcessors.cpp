#include "Dravel/runtime/inference/AvailableProcessors.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <sched.h>

namespace dravel {

AvailableProcessors AvailableProcessors::ofThisProcess() {
    AvailableProcessors found;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        found.logical = std::thread::hardware_concurrency();
        return found;
    }
    std::set<std::pair<int, int>> cores;
    bool topologyRead = true;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        ++found.logical;
        const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        int package = -1;
        int core = -1;
        std::ifstream(base + "physical_package_id") >> package;
        std::ifstream(base + "core_id") >> core;
        if (package < 0 || core < 0) topologyRead = false;
        cores.emplace(package, core);
    }
    if (topologyRead) found.physical = static_cast<std::int32_t>(cores.size());
    return found;
}

std::int32_t AvailableProcessors::decodingThreads() const {
    std::int64_t cores = physical;
    if (cores < 1) {
        // llama.cpp's fallback: every logical processor up to four, half of
        // them beyond (siblings of one core gain little); four when unknown.
        if (logical == 0) cores = 4;
        else cores = logical <= 4 ? logical : logical / 2;
    }
    if (logical > 0) cores = std::min<std::int64_t>(cores, logical);
    // One core stays free for the main thread, which takes the keystrokes
    // and draws the suggestion while the decoders are busy.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(cores - 1, 1, INT32_MAX));
}

}  // namespace dravel

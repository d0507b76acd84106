#pragma once

// Logging for tests that build the whole application: configured once per
// process, on a manual clock that outlives every test's world, with system
// records captured in memory, before the first application is built, so that
// every application built later leaves it alone.

#include "Dravel/base/LoggingConfiguration.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/log/SystemLog.h"
#include "Platform/runloop/Clock.h"

#include <memory>

namespace dravel::testing {

inline void bootstrapTestLoggingOnce() {
    static const bool done = [] {
        static platform::ManualClock logClock;
        bootstrapLogging(platform::ProcessInfo({"Dravel"}, {{"HOME", "/nonexistent-dravel-home"}}),
                         std::shared_ptr<const platform::Clock>(&logClock, [](const platform::Clock*) {}),
                         std::make_shared<platform::CapturingSystemLog>());
        return true;
    }();
    (void)done;
}

}  // namespace dravel::testing

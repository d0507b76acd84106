#pragma once

// Wake notices from logind (org.freedesktop.login1 on the system bus): its
// manager's PrepareForSleep signal says true as the machine goes to sleep
// and false once it has woken, which is told to `didWake` on the main run
// loop. Only the signal from logind's own name counts. Without logind on
// the bus there are no wake notices, said once in the log. The bus is
// served on a thread of its own (BusConnectionThread).

#include "Platform/linux/BusConnectionThread.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace dravel::platform {

class LogindSleepMonitor {
public:
    struct Options {
        // The bus logind is looked for on; empty: the system bus.
        std::string busAddress;
    };

    LogindSleepMonitor(RunLoop& loop, Options options, std::function<void()> didWake,
                       Logger logger = Logger("Workspace"));
    ~LogindSleepMonitor();
    LogindSleepMonitor(const LogindSleepMonitor&) = delete;
    LogindSleepMonitor& operator=(const LogindSleepMonitor&) = delete;

    // Whether logind was found on the bus, with the signal listened for.
    bool isListening() const { return listening_; }

private:
    // Bus thread.
    void started(GDBusConnection* connection, const std::string& error);
    void stopping(GDBusConnection* connection);
    void noteAbsent(const std::string& why);

    RunLoop& loop_;
    std::function<void()> didWake_;
    Logger logger_;
    std::mutex mutex_;
    bool absenceLogged_ = false;
    std::atomic<bool> listening_ = false;
    // The bus thread's own.
    unsigned signal_ = 0;
    unsigned watch_ = 0;
    LifetimeHandle owner_;
    Lifetime lifetime_;
    // Last: started once everything above is there, stopped first.
    std::unique_ptr<BusConnectionThread> bus_;
};

}  // namespace dravel::platform

#pragma once

#include "Dravel/base/DravelLog.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/log/Logger.h"

#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// The debug switch and the level choice.
struct DravelDebugOptions {
    static constexpr std::string_view debugArgument = "-dravel-debug";
    static constexpr std::string_view logLevelVariable = "DRAVEL_LOG_LEVEL";

    // Debug mode: the launch arguments contain "-dravel-debug" exactly. Asked
    // anew each time, of the arguments that logging was configured with (or,
    // before that, of this process's own).
    static bool isEnabled();
    static bool isEnabled(const platform::ProcessInfo& process);

    // The process whose arguments `isEnabled()` reads (set by the logging
    // bootstrap; tests set their own).
    static void setProcess(platform::ProcessInfo process);

    // The debug-only helper: in debug mode, and when the "com.dravel.debug"
    // logger admits debug records, evaluates `message` and logs it at debug.
    // Otherwise `message` is never evaluated.
    template <typename MessageFunction>
    static void log(MessageFunction&& message, std::source_location location = std::source_location::current()) {
        if (!isEnabled()) return;
        const auto& logger = DravelLog::debug();
        if (!logger.enabled(platform::LogLevel::debug)) return;
        logger.debug(platform::LogMessage(std::invoke(std::forward<MessageFunction>(message))), {}, location);
    }
};

// "DRAVEL_LOG_LEVEL", lower-cased, when it names a level; else trace in debug
// mode and info otherwise.
platform::LogLevel resolvedLogLevel(const platform::ProcessInfo& process);

// The category of a label: its third dot-separated part with everything after
// it ("com.dravel.focus" -> "focus", "a.b.c.d" -> "c.d"), or the whole label
// when it has fewer than three parts.
std::string logCategory(std::string_view label);

}  // namespace dravel

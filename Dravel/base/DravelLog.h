#pragma once

#include "Platform/log/Logger.h"

#include <string_view>

namespace dravel {

// The labels of the process-wide loggers.
namespace LogLabel {
inline constexpr std::string_view app = "com.dravel.app";
inline constexpr std::string_view focus = "com.dravel.focus";
inline constexpr std::string_view suggestion = "com.dravel.suggestion";
inline constexpr std::string_view runtime = "com.dravel.runtime";
inline constexpr std::string_view models = "com.dravel.models";
inline constexpr std::string_view updates = "com.dravel.updates";
inline constexpr std::string_view debug = "com.dravel.debug";
// Model input and output: written only to its own owner-only file, in debug
// mode, never to the system log.
inline constexpr std::string_view llmIO = "com.dravel.llm-io";
}  // namespace LogLabel

// The eight process-wide loggers, each made on first use, once and
// thread-safely, with the handler the logging bootstrap gives its label.
// Configure logging before the first use.
struct DravelLog {
    static const platform::Logger& app();
    static const platform::Logger& focus();
    static const platform::Logger& suggestion();
    static const platform::Logger& runtime();
    static const platform::Logger& models();
    static const platform::Logger& updates();
    static const platform::Logger& debug();
    static const platform::Logger& llmIO();
};

}  // namespace dravel

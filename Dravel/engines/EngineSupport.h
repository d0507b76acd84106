#pragma once

// Small helpers the engines share.

#include "Dravel/prompt/SuggestionSuppressionReason.h"
#include "Platform/log/LogMetadata.h"
#include "Platform/runloop/Clock.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace dravel::engines {

inline platform::LogMetadata baseMetadata(const std::string& requestID, std::string_view engine) {
    platform::LogMetadata metadata;
    metadata.reserve(12);
    metadata.emplace_back("request_id", requestID);
    metadata.emplace_back("engine", std::string(engine));
    return metadata;
}

inline double secondsSince(const platform::Clock& clock, platform::MonotonicTime start) {
    return std::chrono::duration<double>(clock.now() - start).count();
}

// Seconds to whole milliseconds, halves away from zero.
inline std::int64_t roundedMilliseconds(double seconds) {
    return static_cast<std::int64_t>(std::llround(seconds * 1000.0));
}

// Seconds to whole milliseconds, cut toward zero.
inline std::int64_t truncatedMilliseconds(double seconds) { return static_cast<std::int64_t>(seconds * 1000.0); }

}  // namespace dravel::engines

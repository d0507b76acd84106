#pragma once

// What the engine router records of every answered request: one latency
// entry per model, and the generated and suppressed counts. The metrics
// stores implement these.

#include "Platform/runloop/Clock.h"

#include <cstdint>
#include <string>

namespace dravel {

class PerformanceMetricsRecording {
public:
    virtual ~PerformanceMetricsRecording() = default;
    virtual void record(const std::string& modelName, std::int64_t latencyMs, platform::WallTime timestamp) = 0;
};

class SuggestionQualityMetricsRecording {
public:
    virtual ~SuggestionQualityMetricsRecording() = default;
    virtual void recordGenerated() = 0;
    virtual void recordSuppressed(const std::string& reason) = 0;
};

}  // namespace dravel

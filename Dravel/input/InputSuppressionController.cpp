#include "Dravel/input/InputSuppressionController.h"

#include "Platform/foundation/ProcessInfo.h"
#include "Platform/foundation/SecureRandom.h"

#include <limits>
#include <random>

namespace dravel {

InputSuppressionController::InputSuppressionController(const platform::Clock& clock, platform::Logger logger)
    : clock_(clock), logger_(std::move(logger)) {}

std::int64_t InputSuppressionController::syntheticEventMarker() {
    static const std::int64_t marker = [] {
        constexpr auto highest = std::numeric_limits<std::int64_t>::max();
        if (auto v = platform::secureRandomInteger(1, highest)) return *v;
        // The system generator failed: fall back to the seeded engine, still
        // never 0.
        std::random_device device;
        std::uniform_int_distribution<std::int64_t> dist(1, highest);
        return dist(device);
    }();
    return marker;
}

std::int32_t InputSuppressionController::ownProcessIdentifier() {
    static const std::int32_t pid = platform::ProcessInfo::processIdentifier();
    return pid;
}

void InputSuppressionController::registerSyntheticInsertion(long n) {
    const auto now = clock_.now();
    if (now > expiry_) remaining_ = 0;
    if (n > 0) remaining_ += n;
    expiry_ = now + window;
    if (logger_.enabled(platform::LogLevel::trace))
        logger_.trace("Suppression armed for " + std::to_string(n) + " synthetic key event(s)");
}

bool InputSuppressionController::isSynthetic(const platform::Event& event) const {
    if (event.integerValueField(platform::EventField::eventSourceUserData) != syntheticEventMarker()) return false;
    const auto pid = event.integerValueField(platform::EventField::eventSourceUnixProcessID);
    if (pid == 0 || pid == ownProcessIdentifier()) return true;
    if (logger_.enabled(platform::LogLevel::warning))
        logger_.warning("Ignored the synthetic-event marker on an event from pid " + std::to_string(pid));
    return false;
}

bool InputSuppressionController::consumeExpectedSyntheticKeyDown() {
    if (remaining_ < 1) return false;
    if (clock_.now() <= expiry_) {
        --remaining_;
        return true;
    }
    remaining_ = 0;
    return false;
}

}  // namespace dravel

#include "Platform/fonts/FontTypes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace dravel::platform {

namespace {
// (OpenType weight class, trait weight), rising.
constexpr std::array<std::pair<double, double>, 9> kWeightSteps{{
    {100, -0.8}, {200, -0.6}, {300, -0.4}, {400, 0}, {500, 0.23}, {600, 0.3}, {700, 0.4}, {800, 0.56}, {900, 0.62},
}};

// The font manager's 0 ... 15 weights as OpenType weight classes.
constexpr std::array<double, 16> kManagerWeights{100, 100, 200, 300, 350, 400, 500, 550,
                                                 600, 700, 750, 800, 900, 900, 900, 900};
}  // namespace

FontWeight FontWeight::fromOpenType(double weightClass) {
    if (!std::isfinite(weightClass)) return regular();
    if (weightClass <= kWeightSteps.front().first) return {kWeightSteps.front().second};
    if (weightClass >= kWeightSteps.back().first) return {kWeightSteps.back().second};
    for (std::size_t i = 1; i < kWeightSteps.size(); ++i) {
        const auto [x1, y1] = kWeightSteps[i];
        if (weightClass <= x1) {
            const auto [x0, y0] = kWeightSteps[i - 1];
            return {y0 + (y1 - y0) * (weightClass - x0) / (x1 - x0)};
        }
    }
    return regular();
}

double FontWeight::openType() const {
    if (!std::isfinite(value)) return 400;
    if (value <= kWeightSteps.front().second) return kWeightSteps.front().first;
    if (value >= kWeightSteps.back().second) return kWeightSteps.back().first;
    for (std::size_t i = 1; i < kWeightSteps.size(); ++i) {
        const auto [x1, y1] = kWeightSteps[i];
        if (value <= y1) {
            const auto [x0, y0] = kWeightSteps[i - 1];
            return x0 + (x1 - x0) * (value - y0) / (y1 - y0);
        }
    }
    return 400;
}

FontWeight FontWeight::fromManagerWeight(int managerWeight) {
    return fromOpenType(kManagerWeights[static_cast<std::size_t>(std::clamp(managerWeight, 0, 15))]);
}

std::string_view description(FontError error) {
    switch (error) {
        case FontError::fileNotFound: return "The font file does not exist.";
        case FontError::unreadableFile: return "The font file cannot be read.";
        case FontError::notAFontFile: return "The file is not a font this system can use.";
        case FontError::registrationFailed: return "The font file could not be made available.";
        case FontError::notRegistered: return "The font file was not registered by this process.";
    }
    return "Unknown font error.";
}

}  // namespace dravel::platform

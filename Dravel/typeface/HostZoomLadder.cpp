#include "Dravel/typeface/HostZoomLadder.h"

#include <array>
#include <cmath>
#include <system_error>

#include "Platform/foundation/Text.h"

namespace dravel {

std::string_view HostZoomLadder::rawValue(Kind kind) {
    return kind == Kind::chromeBrowser ? "chromeBrowser" : "electron";
}

const std::vector<double>& HostZoomLadder::chromeFactors() {
    static const std::vector<double> factors{0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 0.75, 0.8, 0.9, 1.0, 1.1,
                                             1.25, 1.5,       1.75, 2.0,      2.5,  3.0, 4.0, 5.0};
    return factors;
}

const std::vector<double>& HostZoomLadder::electronFactors() {
    static const std::vector<double> factors = [] {
        std::vector<double> result;
        for (int i = 0; i <= 34; ++i) result.push_back(std::pow(1.2, -8.0 + i * 0.5));
        return result;
    }();
    return factors;
}

const std::vector<double>& HostZoomLadder::factors(Kind kind) {
    return kind == Kind::chromeBrowser ? chromeFactors() : electronFactors();
}

std::optional<double> HostZoomLadder::snappedPointSize(Kind kind, double measured, double reported) {
    if (!std::isfinite(measured) || !std::isfinite(reported) || !(measured > 0) || !(reported > 0)) {
        return std::nullopt;
    }
    const double q = measured / reported;
    const std::vector<double>& ladder = factors(kind);
    double best = ladder.front();
    for (double factor : ladder) {
        if (std::abs(factor - q) < std::abs(best - q)) best = factor;
    }
    if (std::abs(q / best - 1) <= 0.01) return reported * best;
    return std::nullopt;
}

HostZoomLadderResolver::HostZoomLadderResolver(BundleLocator bundleLocator)
    : bundleLocator_(std::move(bundleLocator)) {}

std::optional<HostZoomLadder::Kind> HostZoomLadderResolver::kind(const std::optional<std::string>& bundleIdentifier) {
    if (!bundleIdentifier) return std::nullopt;
    if (auto it = kinds_.find(*bundleIdentifier); it != kinds_.end()) return it->second;

    static constexpr std::array<std::string_view, 4> chromiumPrefixes{
        "com.google.chrome", "company.thebrowser.browser", "com.brave.browser", "com.microsoft.edgemac"};
    std::optional<HostZoomLadder::Kind> result;
    bool chromium = false;
    for (std::string_view prefix : chromiumPrefixes) {
        if (platform::text::hasPrefixCaseInsensitive(*bundleIdentifier, prefix)) chromium = true;
    }
    if (chromium) {
        result = HostZoomLadder::Kind::chromeBrowser;
    } else {
        std::optional<std::filesystem::path> bundle = bundleLocator_ ? bundleLocator_(*bundleIdentifier) : std::nullopt;
        if (!bundle) return std::nullopt;  // asked again next time
        std::error_code error;
        if (std::filesystem::exists(*bundle / "Contents/Frameworks/Electron Framework.framework", error)) {
            result = HostZoomLadder::Kind::electron;
        }
    }
    kinds_.emplace(*bundleIdentifier, result);
    return result;
}

}  // namespace dravel

#pragma once

// The page-zoom steps of Chromium browsers and Electron applications. A web
// page reports its font size before page zoom; a measured size within 1 %
// of the reported size times one zoom step is taken as exactly that
// product. `HostZoomLadderResolver` tells which ladder a host uses.
// Main thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dravel {

struct HostZoomLadder {
    enum class Kind { chromeBrowser, electron };
    static std::string_view rawValue(Kind kind);

    static const std::vector<double>& chromeFactors();
    static const std::vector<double>& electronFactors();
    static const std::vector<double>& factors(Kind kind);

    // reported x the zoom factor nearest to measured / reported, when that
    // factor explains the ratio within 1 %; nothing otherwise.
    static std::optional<double> snappedPointSize(Kind kind, double measured, double reported);
};

class HostZoomLadderResolver {
public:
    // The bundle folder of the first running application with exactly this
    // bundle identifier; nothing when none runs or it has no bundle.
    using BundleLocator = std::function<std::optional<std::filesystem::path>(const std::string&)>;

    explicit HostZoomLadderResolver(BundleLocator bundleLocator);

    std::optional<HostZoomLadder::Kind> kind(const std::optional<std::string>& bundleIdentifier);

    const std::unordered_map<std::string, std::optional<HostZoomLadder::Kind>>& kinds() const { return kinds_; }

private:
    BundleLocator bundleLocator_;
    std::unordered_map<std::string, std::optional<HostZoomLadder::Kind>> kinds_;
};

}  // namespace dravel

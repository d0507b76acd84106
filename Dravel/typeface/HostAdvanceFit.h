#pragma once

// Learns a field's true point size from caret positions measured in screen
// pixels while the user types along one line: the caret's travel between
// two captures, divided by the difference of the two texts' widths in a
// reference font, is the ratio of the host's size to the reference size;
// the median of many ratios gives the fitted size. One value per focused
// field; main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/fonts/Font.h"

namespace dravel {

struct HostAdvanceFit {
    static constexpr std::size_t maximumCaptures = 40;
    static constexpr double minimumWidthDifference = 24;
    static constexpr std::size_t minimumCaptures = 5;
    static constexpr std::size_t minimumRatios = 5;
    static constexpr double maximumGrowth = 0.06;
    static constexpr int maximumRefinements = 2;

    struct Capture {
        std::string text;
        double caretX = 0;
        friend bool operator==(const Capture&, const Capture&) = default;
    };

    struct Fit {
        double pointSize = 0;
        double span = 0;
        int captures = 0;
        friend bool operator==(const Fit&, const Fit&) = default;
    };

    struct Adoption {
        Fit fit;
        int refinements = 0;
        friend bool operator==(const Adoption&, const Adoption&) = default;
    };

    std::optional<std::string> faceName;
    std::optional<std::string> lineKey;
    std::vector<Capture> captures;
    std::optional<Adoption> adoption;  // none: nothing adopted

    friend bool operator==(const HostAdvanceFit&, const HostAdvanceFit&) = default;

    using WidthOf = std::function<double(std::string_view)>;

    // The fit of the captures with texts measured in the reference font.
    static std::optional<Fit> fit(const std::vector<Capture>& captures, const platform::Font& font,
                                  double minimumSpan);
    // The same with the widths given by `widthOf` for a reference font of
    // `fontPointSize` points.
    static std::optional<Fit> fit(const std::vector<Capture>& captures, double fontPointSize, const WidthOf& widthOf,
                                  double minimumSpan);

    // Adds a capture; another face clears the captures and the adoption,
    // another line clears only the captures.
    void record(Capture capture, std::string_view faceName, std::string_view lineKey);
    // Offers a fit for adoption; true when the adoption changed.
    bool consider(const Fit& fit, double assumedPointSize, double maximumShrink);
};

}  // namespace dravel

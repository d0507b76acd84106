#pragma once

#include "Platform/ui/Node.h"

#include <optional>
#include <span>
#include <vector>

namespace dravel::ui {

// Places chips left to right and wraps them onto further rows, `spacing`
// apart within a row and between rows. The first chip of a row never wraps,
// so a chip wider than the row sits alone on its row and overflows it. Keeps
// nothing between passes.
struct TagFlowLayout {
    double spacing = 10;

    struct Arrangement {
        std::vector<platform::Rect> frames;  // one per child, top-leading anchored
        double height = 0;
    };

    // The arrangement of children of the given ideal sizes in rows at most
    // `maxWidth` wide.
    Arrangement arrange(std::span<const platform::Size> idealSizes, double maxWidth) const;
    // Measuring: the proposed width itself and the arrangement's total
    // height; for an unspecified proposal (rows of no width, so one chip per
    // row) or an infinite one (a single row), the widest row's width.
    platform::Size sizeThatFits(std::optional<double> proposedWidth,
                                std::span<const platform::Size> idealSizes) const;
    // Placing: the arrangement for the granted bounds' width, offset by the
    // bounds' origin.
    std::vector<platform::Rect> placeSubviews(platform::Rect bounds,
                                              std::span<const platform::Size> idealSizes) const;

    // The container holding `children` in this arrangement.
    platform::ui::Node operator()(std::vector<platform::ui::Node> children) const;
};

}  // namespace dravel::ui

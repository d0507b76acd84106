#include "Dravel/models/ui/ModelDownloadProgressBar.h"

#include "Platform/ui/Views.h"

#include <algorithm>
#include <cmath>

namespace dravel {

using namespace platform::ui;

Node ModelDownloadProgressBar::body() const {
    return View("ModelDownloadProgressBar", [state = state](ViewContext&) {
        using Kind = ModelDownloadState::Kind;
        // A fraction that is not a finite number counts as unknown.
        std::optional<double> fraction;
        if (state.progress && std::isfinite(*state.progress)) fraction = std::clamp(*state.progress, 0.0, 1.0);
        if (state.kind == Kind::paused)
            return ProgressView(fraction.value_or(0.0)).progressViewStyle(ProgressStyle::linear).tint(Color::secondary());
        if (state.kind == Kind::downloading && fraction)
            return ProgressView(*fraction).progressViewStyle(ProgressStyle::linear).tint(Color::blue_());
        return ProgressView().progressViewStyle(ProgressStyle::linear).tint(Color::blue_());
    });
}

}  // namespace dravel

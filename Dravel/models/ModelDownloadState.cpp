#include "Dravel/models/ModelDownloadState.h"

#include <cmath>

namespace dravel {

long long roundedPercent(double fraction) {
    double percent = fraction * 100.0;
    if (!std::isfinite(percent)) return 0;
    return std::llround(percent);
}

ModelDownloadState ModelDownloadState::downloaded(std::string note) {
    ModelDownloadState state;
    state.kind = Kind::downloaded;
    state.message = std::move(note);
    return state;
}

std::string ModelDownloadState::statusText() const {
    switch (kind) {
        case Kind::downloading: {
            if (!progress) return "Downloading";
            std::string text = "Downloading " + std::to_string(roundedPercent(*progress)) + "%";
            if (speedFormatted) {
                text += " (" + *speedFormatted;
                if (etaFormatted) text += " \u00B7 ETA " + *etaFormatted;
                text += ")";
            }
            return text;
        }
        case Kind::paused:
            if (!progress) return "Paused";
            return "Paused (" + std::to_string(roundedPercent(*progress)) + "%)";
        case Kind::failed: return message;
        case Kind::idle: return "Not installed";
        case Kind::downloaded: return message.empty() ? "Installed" : message;
    }
    return {};
}

DownloadOutcome DownloadOutcome::oversized(std::uint64_t expectedBytes) {
    return discarding("The server sent more than the " + std::to_string(expectedBytes) +
                      " bytes this file has, so the download was stopped and its data discarded.");
}

DownloadOutcome DownloadOutcome::beyondModelSize(std::uint64_t limitBytes) {
    return discarding("The server sent more than the " + std::to_string(limitBytes) +
                      " bytes any model file can have, so the download was stopped and its data discarded.");
}

}  // namespace dravel

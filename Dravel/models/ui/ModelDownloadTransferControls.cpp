#include "Dravel/models/ui/ModelDownloadTransferControls.h"

#include "Platform/ui/Views.h"

#include <cmath>

namespace dravel {

using namespace platform::ui;

namespace {

// A bezel-less button of one symbol, with an accessibility label and a
// tooltip of the same text.
Node symbolButton(const char* symbol, Color colour, const char* label, std::function<void()> action) {
    return Button(Symbol(symbol).font(Font::system(16)).foregroundStyle(colour), std::move(action))
        .buttonStyle(ButtonStyle::plain)
        .accessibilityLabel(label)
        .help(label);
}

Node percentageLabel(std::string text, Color colour) {
    return Text(std::move(text))
        .font(Font::system(11, FontWeight::medium, FontDesign::monospaced))
        .foregroundStyle(colour)
        .frame(40, std::nullopt, Alignment::trailing());
}

}  // namespace

std::optional<std::string> ModelDownloadTransferControls::percentageText(std::optional<double> fraction) {
    if (!fraction || !std::isfinite(*fraction)) return std::nullopt;
    return std::to_string(roundedPercent(*fraction)) + "%";
}

Node ModelDownloadTransferControls::body() const {
    return View("ModelDownloadTransferControls", [controls = *this](ViewContext&) {
        using Kind = ModelDownloadState::Kind;
        const auto percent = percentageText(controls.state.progress);
        const HStackProps row{VerticalAlignment::center, 6};
        if (controls.state.kind == Kind::downloading) {
            Node progress = percent ? percentageLabel(*percent, Color::blue_())
                                    : ProgressView()
                                          .progressViewStyle(ProgressStyle::spinner)
                                          .controlSize(ControlSize::small)
                                          .frame(40, std::nullopt);
            return HStack(row, std::move(progress),
                          symbolButton("pause.circle.fill", Color::secondary(), "Pause download", controls.onPause),
                          symbolButton("xmark.circle.fill", Color::secondary(), "Cancel download", controls.onCancel));
        }
        if (controls.state.kind == Kind::paused) {
            std::vector<Node> items;
            if (percent) items.push_back(percentageLabel(*percent, Color::secondary()));
            items.push_back(symbolButton("play.circle.fill", Color::blue_(), "Resume download", controls.onResume));
            items.push_back(symbolButton("xmark.circle.fill", Color::secondary(), "Cancel download", controls.onCancel));
            return HStack(row, std::move(items));
        }
        return Node{};
    });
}

}  // namespace dravel

#include "Dravel/metrics/debugoverlay/BottomDebugStatusView.h"

#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;
using Kind = VisualContextStatus::Kind;
using State = VisualContextStageDisplayState;

namespace {

Font mono(double size, FontWeight weight) { return Font::system(size, weight, FontDesign::monospaced); }
Paint white(double opacity = 1) { return Paint(Color::white()).withOpacity(opacity); }

Color labelColour(Kind kind) {
    switch (kind) {
        case Kind::unavailable:
        case Kind::failed: return Color::red_();
        case Kind::idle: return Color::rgb(1, 1, 1, 0.5);
        case Kind::capturing:
        case Kind::extractingText: return Color::named(Color::Semantic::yellow);
        case Kind::ready: return Color::green_();
    }
    return Color::white();
}

}  // namespace

std::string title(VisualContextDebugStage stage) {
    switch (stage) {
        case VisualContextDebugStage::capture: return "Capture";
        case VisualContextDebugStage::ocr: return "OCR";
        case VisualContextDebugStage::inject: return "Inject";
    }
    return {};
}

const std::vector<VisualContextDebugStage>& allVisualContextDebugStages() {
    static const std::vector<VisualContextDebugStage> stages = {
        VisualContextDebugStage::capture, VisualContextDebugStage::ocr, VisualContextDebugStage::inject};
    return stages;
}

Node VisualContextStagePill::body() const {
    Color dot = Color::rgb(1, 1, 1, 0.35);
    Paint fill = white(0.08);
    switch (state) {
        case State::pending: break;
        case State::active:
            dot = Color::named(Color::Semantic::yellow);
            fill = Paint(dot).withOpacity(0.28);
            break;
        case State::completed:
            dot = Color::green_();
            fill = Paint(dot).withOpacity(0.22);
            break;
        case State::blocked:
            dot = Color::red_();
            fill = Paint(dot).withOpacity(0.25);
            break;
    }
    return HStack(HStackProps{VerticalAlignment::center, 4}, Circle().fill(Paint(dot)).frame(6, 6),
                  Text(title)
                      .font(mono(10, FontWeight::semibold))
                      .lineLimit(1)
                      .foregroundStyle(state == State::pending ? white(0.52) : white()))
        .padding(Edges::horizontal(), 7)
        .padding(Edges::vertical(), 4)
        .background(RoundedRectangle(5, true).fill(fill));
}

std::string BottomDebugStatusView::statusLabel(const VisualContextStatus& status) {
    switch (status.kind) {
        case Kind::unavailable: return "unavailable";
        case Kind::failed: return "failed";
        case Kind::idle: return "idle";
        case Kind::capturing: return "capturing screenshot";
        case Kind::extractingText: return "running OCR";
        case Kind::ready: return "ready";
    }
    return {};
}

VisualContextStageDisplayState BottomDebugStatusView::stageState(const VisualContextStatus& status,
                                                                 VisualContextDebugStage stage) {
    const int index = static_cast<int>(stage);
    switch (status.kind) {
        case Kind::unavailable:
        case Kind::failed: return State::blocked;
        case Kind::idle: return State::pending;
        case Kind::capturing: return index == 0 ? State::active : State::pending;
        case Kind::extractingText: return index == 0 ? State::completed : index == 1 ? State::active : State::pending;
        case Kind::ready: return State::completed;
    }
    return State::pending;
}

std::string BottomDebugStatusView::stageSummary(const VisualContextStatus& status) {
    switch (status.kind) {
        case Kind::unavailable:
        case Kind::failed: return status.message;
        case Kind::idle: return "Waiting for focused text input.";
        case Kind::capturing: return "Left: OCR -> Inject";
        case Kind::extractingText: return "Left: Inject";
        case Kind::ready: return "All stages complete.";
    }
    return {};
}

Node BottomDebugStatusView::body() const {
    std::vector<Node> rows;
    rows.push_back(HStack(HStackProps{VerticalAlignment::firstTextBaseline, 8},
                          Text("Visual context").font(mono(11, FontWeight::semibold)).foregroundStyle(white()),
                          Text(statusLabel(visualContextStatus))
                              .font(mono(10, FontWeight::medium))
                              .lineLimit(1)
                              .foregroundStyle(Paint(labelColour(visualContextStatus.kind))),
                          Spacer()));
    std::vector<Node> pills;
    for (auto stage : allVisualContextDebugStages())
        pills.push_back(VisualContextStagePill{title(stage), stageState(visualContextStatus, stage)}.body());
    rows.push_back(HStack(HStackProps{VerticalAlignment::center, 6}, std::move(pills)));
    std::vector<Node> summary;
    summary.push_back(Text(stageSummary(visualContextStatus))
                          .font(mono(10, FontWeight::medium))
                          .foregroundStyle(white(0.72))
                          .lineLimit(1));
    if (excerptCharacterCount)
        summary.push_back(Text("context " + std::to_string(*excerptCharacterCount) + "c")
                              .font(mono(10, FontWeight::medium))
                              .foregroundStyle(white(0.55))
                              .lineLimit(1));
    rows.push_back(HStack(HStackProps{VerticalAlignment::center, 10}, std::move(summary)));
    if (pollEvent) {
        const bool changed = pollEvent->didChangeFocusedInput;
        rows.push_back(Divider().overlay(Rectangle().fill(white(0.16))));
        rows.push_back(HStack(
            HStackProps{VerticalAlignment::center, 7},
            Circle().fill(Paint(changed ? Color::green_() : Color::named(Color::Semantic::cyan))).frame(7, 7),
            Text("Poll " + std::to_string(pollEvent->sequence))
                .font(mono(10, FontWeight::bold))
                .foregroundStyle(Paint(Color::named(Color::Semantic::cyan))),
            Text(changed ? "changed" : "unchanged")
                .font(mono(10, FontWeight::semibold))
                .foregroundStyle(changed ? Paint(Color::green_()) : white(0.72))
                .lineLimit(1),
            Text("focusSeq " + std::to_string(pollEvent->focusChangeSequence))
                .font(mono(10, FontWeight::medium))
                .foregroundStyle(white(0.62))
                .lineLimit(1),
            Text(pollEvent->applicationName + " / " + pollEvent->capabilitySummary)
                .font(mono(10, FontWeight::medium))
                .foregroundStyle(white(0.82))
                .lineLimit(1)));
    }
    return VStack(VStackProps{HorizontalAlignment::leading, 8}, std::move(rows))
        .padding(Edges::horizontal(), 12)
        .padding(Edges::vertical(), 10)
        .frame(maxWidth, std::nullopt, Alignment::leading())
        .background(RoundedRectangle(8, true).fill(Paint(Color::black()).withOpacity(0.82)))
        .overlay(RoundedRectangle(8, true).stroke(white(0.18), 1))
        .fixedSize(false, true);
}

}  // namespace dravel

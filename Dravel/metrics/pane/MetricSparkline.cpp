#include "Dravel/metrics/pane/MetricSparkline.h"

#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

Node MetricSparkline::body() const {
    Node header = HStack(HStackProps{VerticalAlignment::center, std::nullopt},
                         Text(title).font(Font::caption().weighted(FontWeight::semibold)).foregroundStyle(Paint::secondary()),
                         Spacer(),
                         Text(valueLabel)
                             .font(Font::caption().weighted(FontWeight::semibold).withMonospacedDigit())
                             .foregroundStyle(Paint(tint)));
    Node chart;
    if (points.empty()) {
        chart = ZStack(RoundedRectangle(6, true).fill(Paint(Color::secondary()).withOpacity(0.08)),
                       Text(emptyMessage).font(Font::caption()).foregroundStyle(Paint::secondary()));
    } else {
        std::vector<ChartMark> marks;
        marks.reserve(points.size() * 2);
        // Areas then lines, each segment's points together.
        for (auto kind : {ChartMark::Kind::area, ChartMark::Kind::line})
            for (const auto& p : points) {
                const double x = std::chrono::duration<double>(p.date.time_since_epoch()).count();
                marks.push_back({kind, x, p.value, p.segment, tint, kind == ChartMark::Kind::area ? 0.15 : 1.0});
            }
        ChartConfig config;
        config.yLower = 0;
        config.yUpper = yDomainUpper;
        config.xAxisHidden = true;
        config.yAxisLeading = true;
        config.yTickCount = 3;
        config.interpolation = ChartInterpolation::monotone;
        chart = Chart(std::move(marks), config).accessibilityLabel(title);
    }
    return VStack(VStackProps{HorizontalAlignment::leading, 6}, std::move(header),
                  std::move(chart).frame(mod::FlexFrame{std::nullopt, std::nullopt, infinity, kChartHeight,
                                                        std::nullopt, kChartHeight, Alignment{}}))
        .padding(Edges::vertical(), 4);
}

}  // namespace dravel

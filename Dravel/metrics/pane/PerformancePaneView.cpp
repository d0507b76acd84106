#include "Dravel/metrics/pane/PerformancePaneView.h"

#include "Dravel/metrics/pane/MetricSparkline.h"
#include "Dravel/metrics/pane/PerformancePaneValues.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Platform/foundation/Dates.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

namespace {

constexpr const char* kResourceFooter =
    "Updated every second while this pane is open. CPU can exceed 100% across multiple cores. Memory is the "
    "app's physical footprint. GPU is Dravel's own share of the GPU, where the Open Source engine runs its "
    "model. Apple Intelligence and endpoint servers such as Ollama run outside Dravel, so they don't count "
    "toward it. The line below the GPU graph covers every app on this Mac.";

Node sectionHeader(std::string title, bool showsButton, std::string buttonTitle, std::function<void()> action) {
    std::vector<Node> row;
    row.push_back(Text(std::move(title)));
    row.push_back(Spacer());
    if (showsButton)
        row.push_back(Button(std::move(buttonTitle), std::move(action))
                          .buttonStyle(ButtonStyle::borderless)
                          .controlSize(ControlSize::small));
    return HStack(HStackProps{}, std::move(row));
}

Node qualityRow(std::string label, std::string value) {
    return HStack(HStackProps{VerticalAlignment::firstTextBaseline, std::nullopt}, Text(std::move(label)), Spacer(),
                  Text(std::move(value))
                      .foregroundStyle(Paint::secondary())
                      .multilineTextAlignment(HorizontalAlignment::trailing));
}

}  // namespace

PerformancePaneView::PerformancePaneView(SuggestionSettingsModel& suggestionSettings,
                                         PerformanceMetricsStore& performanceMetricsStore,
                                         SuggestionQualityMetricsStore& qualityMetricsStore,
                                         SystemMetricsStore& systemMetricsStore)
    : suggestionSettings_(suggestionSettings),
      performanceMetricsStore_(performanceMetricsStore),
      qualityMetricsStore_(qualityMetricsStore),
      systemMetricsStore_(systemMetricsStore),
      anchor_([](Node row, std::string_view item) {
          return std::move(row).accessibilityIdentifier("settings.item." + std::string(item));
      }),
      page_([](std::vector<Node> sections) { return ScrollView(Form(std::move(sections))); }) {}

PerformancePaneView& PerformancePaneView::anchor(Anchor anchor) {
    anchor_ = std::move(anchor);
    return *this;
}

PerformancePaneView& PerformancePaneView::page(Page page) {
    page_ = std::move(page);
    return *this;
}

PerformancePaneView& PerformancePaneView::locale(std::string locale, std::string timeZone) {
    locale_ = std::move(locale);
    timeZone_ = std::move(timeZone);
    return *this;
}

std::vector<Node> PerformancePaneView::sections() const {
    const auto& samples = systemMetricsStore_.samples().get();
    const auto& entries = performanceMetricsStore_.entries().get();
    const auto& counters = qualityMetricsStore_.counters().get();
    const bool tracking = suggestionSettings_.isPerformanceTrackingEnabled().get();
    const PerformancePaneValues v = PerformancePaneValues::make(samples, entries, counters, locale_, timeZone_);
    std::vector<Node> sections;

    // Live resource usage.
    const MetricSparkline cpu{"CPU", v.cpuPoints, v.cpuDomainUpper, Color::blue_(), v.cpuValueLabel, "Collecting\u2026"};
    const MetricSparkline memory{"Memory", v.memoryPoints, v.memoryDomainUpper, Color::green_(), v.memoryValueLabel,
                                 "Collecting\u2026"};
    const MetricSparkline gpu{"GPU", v.gpuPoints, 100, Color::named(Color::Semantic::purple), v.gpuValueLabel,
                              v.gpuEmptyMessage};
    sections.push_back(Section(
        "Live Resource Usage",
        {anchor_(cpu.body().accessibilityIdentifier("performance.cpu"), "resourceUsage"),
         memory.body().accessibilityIdentifier("performance.memory"),
         VStack(VStackProps{HorizontalAlignment::leading, 6}, gpu.body().accessibilityIdentifier("performance.gpu"),
                Text(v.allAppsGPUSummary)
                    .font(Font::caption().withMonospacedDigit())
                    .foregroundStyle(Paint::secondary())
                    .accessibilityIdentifier("performance.allAppsGPU"))},
        kResourceFooter));

    // Suggestion quality.
    std::vector<Node> quality;
    quality.push_back(sectionHeader(v.qualityTitle, counters.shown > 0 || counters.generated > 0, "Reset",
                                    [&store = qualityMetricsStore_] { store.reset(); }));
    quality.push_back(anchor_(qualityRow("Suggestions shown", std::to_string(counters.shown)), "suggestionQualityStats"));
    quality.push_back(qualityRow("Accepted", v.acceptedSummary));
    quality.push_back(qualityRow("Generations", std::to_string(counters.generated)));
    if (!v.withheldBreakdown.empty())
        quality.push_back(qualityRow("Withheld (" + std::to_string(v.totalSuppressed) + ")", v.withheldBreakdown));
    sections.push_back(Section("", std::move(quality)));

    // Tracking.
    auto& settings = suggestionSettings_;
    Binding<bool> isOn{[&settings] { return settings.isPerformanceTrackingEnabled().get(); },
                       [&settings](bool value) {
                           if (value != settings.isPerformanceTrackingEnabled().get())
                               settings.setPerformanceTrackingEnabled(value);
                       }};
    Node label = VStack(
        VStackProps{HorizontalAlignment::leading, 2},
        HStack(HStackProps{}, Symbol("stopwatch").frame(20, std::nullopt), Text("Enable Performance Tracking")),
        Text("Record the timestamp, model, and elapsed time of every LLM request. Only the most recent " +
             std::to_string(PerformanceMetricsStore::kMaximumEntries) + " requests are retained.")
            .font(Font::caption())
            .foregroundStyle(Paint::secondary()));
    sections.push_back(Section(
        "Tracking", {anchor_(HStack(HStackProps{}, std::move(label), Spacer(),
                                    Toggle("Enable Performance Tracking", isOn).labelsHidden()),
                             "performanceTracking")}));

    // Recent requests.
    std::vector<Node> requests;
    requests.push_back(sectionHeader(v.recentRequestsTitle, !entries.empty(), "Clear",
                                     [&store = performanceMetricsStore_] { store.clear(); }));
    if (entries.empty()) {
        requests.push_back(anchor_(
            Text(tracking ? "No requests recorded yet. Trigger a suggestion to start populating this list."
                          : "Performance tracking is off. Enable the toggle above to start recording requests.")
                .font(Font::callout())
                .foregroundStyle(Paint::secondary())
                .maxWidth(infinity, Alignment{HorizontalAlignment::leading, VerticalAlignment::center}),
            "recentRequests"));
    } else {
        const MetricSparkline latency{"Latency", v.latencyPoints, v.latencyDomainUpper, Color::orange(),
                                      v.latestLatencyLabel, "Collecting\u2026"};
        requests.push_back(anchor_(latency.body().accessibilityIdentifier("performance.latency"), "recentRequests"));
        std::vector<Node> table;
        table.reserve(entries.size() * 2 + 2);
        table.push_back(HStack(HStackProps{VerticalAlignment::center, 12},
                               Text("Time").frame(130, std::nullopt, Alignment{HorizontalAlignment::leading, VerticalAlignment::center}),
                               Text("Model").maxWidth(infinity, Alignment{HorizontalAlignment::leading, VerticalAlignment::center}),
                               Text("Duration").frame(90, std::nullopt, Alignment{HorizontalAlignment::trailing, VerticalAlignment::center}))
                            .font(Font::caption().weighted(FontWeight::semibold))
                            .foregroundStyle(Paint::secondary())
                            .padding(Edges::vertical(), 6));
        table.push_back(Divider());
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            const auto& e = *it;
            Node row = HStack(HStackProps{VerticalAlignment::center, 12},
                              Text(PerformancePaneValues::requestTime(e.timestamp, locale_, timeZone_))
                                  .font(Font::callout().withMonospacedDigit())
                                  .frame(130, std::nullopt, Alignment{HorizontalAlignment::leading, VerticalAlignment::center}),
                              Text(e.modelName)
                                  .lineLimit(1)
                                  .truncationMode(TruncationMode::middle)
                                  .maxWidth(infinity, Alignment{HorizontalAlignment::leading, VerticalAlignment::center}),
                              Text(std::to_string(e.latencyMs) + " ms")
                                  .font(Font::callout().withMonospacedDigit())
                                  .frame(90, std::nullopt, Alignment{HorizontalAlignment::trailing, VerticalAlignment::center}))
                           .font(Font::callout())
                           .padding(Edges::vertical(), 4)
                           .id(AnyValue(e.id.uuidString()));
            table.push_back(std::move(row));
            if (std::next(it) != entries.rend()) table.push_back(Divider().opacity(0.3));
        }
        requests.push_back(VStack(VStackProps{HorizontalAlignment::leading, 0}, std::move(table))
                               .accessibilityIdentifier("performance.requests"));
    }
    sections.push_back(Section("", std::move(requests)));
    return sections;
}

Node PerformancePaneView::body() const {
    PerformancePaneView pane = *this;
    return View("PerformancePaneView", [pane](ViewContext& ctx) {
               ui::observe(ctx, pane.systemMetricsStore_.samples());
               ui::observe(ctx, pane.performanceMetricsStore_.entries());
               ui::observe(ctx, pane.qualityMetricsStore_.counters());
               ui::observe(ctx, pane.suggestionSettings_.isPerformanceTrackingEnabled());
               return pane.page_(pane.sections());
           })
        .onAppear([&store = systemMetricsStore_] { store.start(); })
        .onDisappear([&store = systemMetricsStore_] { store.stop(); });
}

}  // namespace dravel

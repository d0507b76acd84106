#include "Dravel/ui/settings/DownloadableModelCatalogView.h"

#include "Dravel/models/ModelDownloadManager.h"
#include "Dravel/models/catalog/DownloadableRuntimeModel.h"
#include "Dravel/models/ui/ModelDownloadActionButton.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <cstdio>
#include <string>
#include <vector>

namespace dravel {

using namespace platform::ui;

namespace {

struct StatusLook {
    std::string word;
    Color color;
};

StatusLook statusLook(const ModelDownloadState& state) {
    using Kind = ModelDownloadState::Kind;
    switch (state.kind) {
        case Kind::downloading: return {state.statusText(), Color::blue_()};
        case Kind::paused: return {state.statusText(), Color::orange()};
        case Kind::failed: return {"Download failed", Color::red_()};
        case Kind::idle: return {"Not installed", Color::secondary()};
        case Kind::downloaded: return {"Installed", Color::green_()};
    }
    return {"Not installed", Color::secondary()};
}

std::string sizeText(double gigabytes) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "~%.1f GB", gigabytes);
    return buffer;
}

// A failure in red under what it concerns, wrapped to the width there is.
Node failureLine(const std::string& message, std::string identifier) {
    return HStack(HStackProps{.alignment = VerticalAlignment::top, .spacing = 6},
                  Symbol("exclamationmark.triangle.fill")
                      .font(Font::system(11))
                      .foregroundStyle(Color::red_())
                      .accessibilityHidden(),
                  Text(message)
                      .font(Font::system(11))
                      .foregroundStyle(Color::red_())
                      .lineLimit(std::nullopt)
                      .fixedSize(false, true)
                      .maxWidth(infinity, Alignment{HorizontalAlignment::leading, VerticalAlignment::center})
                      .accessibilityIdentifier(std::move(identifier)));
}

Node row(const DownloadableRuntimeModel& model, const ModelDownloadState& state, ModelDownloadManager& manager) {
    const StatusLook look = statusLook(state);
    std::vector<Node> parts;
    parts.push_back(HStack(
        HStackProps{.alignment = VerticalAlignment::center, .spacing = 12},
        VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 1},
               Text(model.displayName).font(Font::system(13, FontWeight::medium)),
               Text("(" + model.filename + ")").font(Font::system(11)).foregroundStyle(Paint::secondary()),
               Text(look.word + "  \u2022  " + sizeText(model.approximateSizeInGigabytes))
                   .font(Font::system(11))
                   .foregroundStyle(look.color)
                   .accessibilityIdentifier(DownloadableModelCatalogView::rowIdentifier(model.filename) + ".status")),
        Spacer(),
        ModelDownloadActionButton{state, false, [&manager, model] { manager.download(model); },
                                  [&manager, model] { manager.pause(model); },
                                  [&manager, model] { manager.cancel(model); }}
            .body()));
    if (state.kind == ModelDownloadState::Kind::failed)
        parts.push_back(
            failureLine(state.message, DownloadableModelCatalogView::rowIdentifier(model.filename) + ".failure"));
    return VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 8}, std::move(parts))
        .padding(Edges::vertical(), 6)
        .padding(Edges::horizontal(), 10)
        .background(Paint::quaternary().withOpacity(0.3), Shape::roundedRectangle(8))
        .id(AnyValue(model.filename))
        .accessibilityIdentifier(DownloadableModelCatalogView::rowIdentifier(model.filename));
}

}  // namespace

std::string DownloadableModelCatalogView::rowIdentifier(const std::string& filename) {
    return "settings.engine.catalog." + filename;
}

Node DownloadableModelCatalogView::body() const {
    return View("DownloadableModelCatalogView", [view = *this](ViewContext& ctx) {
        ModelDownloadManager& manager = view.modelDownloadManager;
        ctx.read(manager.transferTable);
        const std::vector<std::string>& importProblems = ctx.read(manager.importProblems);
        std::vector<Node> rows;
        rows.push_back(Text(title).font(Font::caption()).foregroundStyle(Paint::secondary()));
        for (const auto& model : DownloadableRuntimeModel::catalog()) rows.push_back(row(model, manager.state(model), manager));
        auto refresh = view.onRefreshModels;
        auto button = [](std::string title, std::string symbol, std::function<void()> action) {
            return Button(Label(std::move(title), std::move(symbol)).font(Font::system(12)), std::move(action))
                .buttonStyle(ButtonStyle::plain)
                .foregroundStyle(Paint::secondary());
        };
        rows.push_back(HStack(HStackProps{.spacing = 12},
                              button("Add Your Own", "folder.badge.plus",
                                     [&manager, refresh] {
                                         manager.importModel([refresh] {
                                             if (refresh) refresh();
                                         });
                                     }),
                              button("Refresh", "arrow.clockwise", [refresh] {
                                  if (refresh) refresh();
                              })));
        for (const std::string& problem : importProblems) rows.push_back(failureLine(problem, importProblemIdentifier));
        rows.push_back(Text(footnote).font(Font::system(11)).foregroundStyle(Paint::tertiary()));
        std::vector<Node> spanning;
        for (auto& r : rows)
            spanning.push_back(std::move(r).maxWidth(
                infinity, Alignment{HorizontalAlignment::leading, VerticalAlignment::center}));
        return VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 8}, std::move(spanning));
    });
}

}  // namespace dravel

#include "Dravel/models/ui/HuggingFaceModelBrowserView.h"

#include "Dravel/models/ui/HFFileRow.h"
#include "Dravel/models/ui/HFSearchResultRow.h"

#include "Platform/ui/DisclosureGroup.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <set>

namespace dravel {

using namespace platform::ui;

namespace {

using Search = HuggingFaceBrowseState::Search;
using Detail = HuggingFaceBrowseState::Detail;

Node busy(std::string text, bool secondary = true) {
    Node label = Text(std::move(text)).font(Font::caption());
    if (secondary) label = std::move(label).foregroundStyle(Paint::secondary());
    return HStack(HStackProps{VerticalAlignment::center, 6},
                  ProgressView().progressViewStyle(ProgressStyle::spinner).controlSize(ControlSize::small),
                  std::move(label));
}

Node failure(std::string message) {
    return Label(std::move(message), "exclamationmark.triangle.fill")
        .font(Font::caption())
        .foregroundStyle(Color::red_())
        .lineLimit(std::nullopt);
}

Node searchBar(HuggingFaceSearchService& service, const std::string& query) {
    HuggingFaceSearchService* s = &service;
    const bool empty = HuggingFaceSearchService::trimmedQuery(query).empty();
    return HStack(HStackProps{VerticalAlignment::center, 8},
                  TextField("Search GGUF models\u2026",
                            Binding<std::string>{[s] { return s->searchQuery.get(); },
                                                 [s](const std::string& text) { s->searchQuery.set(text); }})
                      .textFieldStyle(TextFieldStyle::roundedBorder)
                      .onSubmit([s] { s->search(); })
                      .accessibilityIdentifier("modelBrowser.searchField"),
                  Button("Search", [s] { s->search(); })
                      .disabled(empty)
                      .accessibilityIdentifier("modelBrowser.search"));
}

Node fileRow(HuggingFaceSearchService& service, ModelDownloadManager& manager, const HFRepoFile& file,
             const std::string& repoId) {
    auto model = service.downloadableModel(file, repoId);
    if (!model) return Node{};
    const bool installed = manager.installedModelFilenames().contains(model->filename);
    ModelDownloadManager* m = &manager;
    return HFFileRow{file,
                     manager.state(*model),
                     installed,
                     [m, model = *model] { m->download(model); },
                     [m, model = *model] { m->pause(model); },
                     [m, model = *model] { m->cancel(model); }}
        .body();
}

Node repositoryPanel(HuggingFaceSearchService& service, ModelDownloadManager& manager,
                     const HuggingFaceBrowseState& state) {
    Node content;
    switch (state.detail) {
        case Detail::loading: content = busy("Loading files\u2026"); break;
        case Detail::loaded:
            content = VStack(VStackProps{HorizontalAlignment::leading, 6},
                             ForEach(state.ggufFiles, [](const HFRepoFile& file) { return file.path; },
                                     [&](const HFRepoFile& file) {
                                         return fileRow(service, manager, file, state.repoId);
                                     }));
            break;
        case Detail::failed: content = failure(state.detailMessage); break;
        case Detail::idle: return Node{};
    }
    return std::move(content)
        .padding(Edges::leading(), 16)
        .padding(Edges::top(), 4)
        .accessibilityIdentifier("modelBrowser.repository");
}

Node loadMoreButton(HuggingFaceSearchService& service, bool loading) {
    HuggingFaceSearchService* s = &service;
    Node label = loading ? busy("Loading\u2026", false) : Text("Load More").font(Font::caption());
    return Button(std::move(label).frame(mod::FlexFrame{.maxWidth = infinity}), [s] { s->loadMore(); })
        .buttonStyle(ButtonStyle::bordered)
        .controlSize(ControlSize::small)
        .disabled(loading)
        .padding(Edges::top(), 4)
        .accessibilityIdentifier("modelBrowser.loadMore");
}

std::vector<Node> resultsArea(HuggingFaceSearchService& service, ModelDownloadManager& manager,
                              const HuggingFaceBrowseState& state) {
    std::vector<Node> items;
    switch (state.search) {
        case Search::idle: break;
        case Search::searching: items.push_back(busy("Searching\u2026")); break;
        case Search::noResults:
            items.push_back(Text("No GGUF models found.").font(Font::caption()).foregroundStyle(Paint::secondary()));
            break;
        case Search::failed: items.push_back(failure(state.searchMessage)); break;
        case Search::results: {
            const auto selected = service.selectedRepoId();
            HuggingFaceSearchService* s = &service;
            // A repository that a later page lists again keeps one panel, under
            // its first row, and every row a distinct identity.
            std::set<std::string> seen;
            bool panelShown = false;
            for (const auto& result : state.results) {
                const bool isSelected = selected && *selected == result.id;
                const bool first = seen.insert(result.id).second;
                Node row = HFSearchResultRow{result, isSelected, [s, id = result.id, isSelected] {
                                                 if (isSelected) s->collapseDetail();
                                                 else s->loadRepoFiles(id);
                                             }}
                               .body();
                std::vector<Node> entry;
                entry.push_back(std::move(row));
                if (isSelected && !panelShown) {
                    entry.push_back(repositoryPanel(service, manager, state));
                    panelShown = true;
                }
                Node stack = VStack(VStackProps{HorizontalAlignment::leading, 0}, std::move(entry));
                stack.key = AnyValue(first ? result.id : result.id + "#" + std::to_string(items.size()));
                items.push_back(std::move(stack));
            }
            if (service.showsLoadMore())
                items.push_back(loadMoreButton(service, state.page == HuggingFaceBrowseState::Page::loadingMore));
            break;
        }
    }
    return items;
}

}  // namespace

Node HuggingFaceModelBrowserView::body() const {
    HuggingFaceSearchService* s = &searchService;
    ModelDownloadManager* m = &modelDownloadManager;
    return View("HuggingFaceModelBrowserView", [s, m](ViewContext& ctx) {
        auto isExpanded = ctx.state<bool>("isExpanded", false);
        Binding<bool> expanded{[isExpanded] { return isExpanded.get(); },
                               [isExpanded, s](const bool& open) {
                                   const bool wasOpen = isExpanded.get();
                                   isExpanded.set(open);
                                   if (wasOpen && !open) s->reset();
                               }};
        Node content;
        if (isExpanded.get()) {
            const std::string& query = ctx.read(s->searchQuery);
            const HuggingFaceBrowseState& state = ctx.read(s->browseState);
            // The installed files change with the table: a finished download
            // rescans them before it marks the transfer.
            ctx.read(m->transferTable);
            std::vector<Node> items;
            items.push_back(searchBar(*s, query));
            for (auto& item : resultsArea(*s, *m, state)) items.push_back(std::move(item));
            content = VStack(VStackProps{HorizontalAlignment::leading, 10}, std::move(items))
                          .padding(Edges::top(), 4);
        }
        return DisclosureGroup("Browse HuggingFace", std::move(expanded), std::move(content))
            .accessibilityIdentifier("modelBrowser");
    });
}

}  // namespace dravel

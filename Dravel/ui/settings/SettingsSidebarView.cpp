#include "Dravel/ui/settings/SettingsSidebarView.h"

#include "Dravel/ui/settings/SettingsIconTile.h"
#include "Dravel/ui/settings/SettingsNavigationModel.h"
#include "Dravel/ui/settings/SettingsSearchRanker.h"
#include "Dravel/ui/settings/SettingsSearchResultRow.h"
#include "Dravel/ui/controls/ViewObservation.h"

#include "Platform/ui/KeyEquivalents.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <memory>

namespace dravel {

using namespace platform::ui;

namespace {

Node categoryRow(SettingsCategory c, bool needsAttention, bool selected) {
    std::vector<Node> parts;
    parts.push_back(SettingsIconTile{std::string(systemImage(c)), tint(c), 20}.body());
    parts.push_back(Text(std::string(title(c))));
    parts.push_back(Spacer());
    if (needsAttention)
        parts.push_back(Circle()
                            .fill(Color::orange())
                            .frame(7, 7)
                            .accessibilityLabel("Needs attention")
                            .accessibilityIdentifier("settings.attention." + std::string(rawValue(c))));
    Node row = HStack(HStackProps{.spacing = 8}, std::move(parts));
    // The selected category stands out on an accent-tinted rounded band
    // a little larger than the row.
    if (selected)
        row = std::move(row).background(RoundedRectangle(6)
                                            .fill(Paint::tint().withOpacity(0.22))
                                            .accessibilityIdentifier(SettingsSidebarView::selectionIdentifier)
                                            .accessibilityHidden()
                                            .padding(Edges::horizontal(), -6)
                                            .padding(Edges::vertical(), -4));
    return std::move(row)
        .tag(AnyValue(c))
        .accessibilityIdentifier("settings.category." + std::string(rawValue(c)));
}

}  // namespace

Node SettingsSidebarView::body() const {
    auto view = std::make_shared<const SettingsSidebarView>(*this);
    return View("SettingsSidebarView", [view](ViewContext& ctx) {
        const SettingsSidebarView& v = *view;
        SettingsNavigationModel* navigation = &v.navigation;
        const SettingsCategory selected = ctx.read(navigation->selection);
        auto search = ctx.state<std::string>("search", "");
        const std::string trimmed = SettingsSearchQuery{search.get()}.trimmedText();
        const std::string locale = ctx.environment().locale;
        const DesktopWording* wording = &ctx.runtime().wording();

        auto choose = [navigation, search](SettingsItem item) {
            navigation->navigate(item);
            search.set("");
        };

        // Header.
        std::vector<Node> header;
        header.push_back(Text("Dravel").font(Font::title3().weighted(FontWeight::semibold)));
        if (v.versionLabel)
            header.push_back(Text(*v.versionLabel).font(Font::caption()).foregroundStyle(Paint::secondary()));
        header.push_back(Spacer());

        // Search field.
        std::vector<Node> field;
        field.push_back(Symbol("magnifyingglass").foregroundStyle(Paint::secondary()).accessibilityHidden());
        field.push_back(TextField("Search settings", search.binding())
                            .textFieldStyle(TextFieldStyle::plain)
                            .accessibilityIdentifier(searchFieldIdentifier)
                            .onSubmit([search, choose, locale, wording] {
                                auto results = SettingsSearchRanker::rankedItems(
                                    SettingsSearchQuery{search.get()}.trimmedText(), allSettingsItems(), locale,
                                    wording);
                                if (!results.empty()) choose(results.front());
                            }));
        if (!trimmed.empty())
            field.push_back(Button(Symbol("xmark.circle.fill").foregroundStyle(Paint::secondary()),
                                   [search] { search.set(""); })
                                .buttonStyle(ButtonStyle::plain)
                                .accessibilityLabel("Clear search"));

        // The list: categories, or the results of the search.
        Node list;
        if (trimmed.empty()) {
            std::vector<Node> sections;
            for (const auto& group : settingsSidebarGroups()) {
                std::vector<Node> rows;
                for (auto c : group) rows.push_back(categoryRow(c, v.attentionCategories.contains(c), c == selected));
                sections.push_back(Section("", std::move(rows)));
            }
            Binding<SettingsCategory> selection{[selected] { return selected; },
                                                [navigation](const SettingsCategory& c) { navigation->open(c); }};
            list = List(selection, std::move(sections)).accessibilityIdentifier("settings.sidebar.categories");
        } else {
            const auto results = SettingsSearchRanker::rankedItems(trimmed, allSettingsItems(), locale, wording);
            std::vector<Node> rows;
            if (results.empty()) {
                rows.push_back(Text("No settings match \u201C" + trimmed + "\u201D").foregroundStyle(Paint::secondary()));
            } else {
                for (auto item : results) {
                    Node row = Button(SettingsSearchResultRow{item, SettingsSearchResultRow::Style::compact}.body(),
                                      [choose, item] { choose(item); })
                                   .buttonStyle(ButtonStyle::plain)
                                   .accessibilityIdentifier("settings.sidebar.result." + std::string(rawValue(item)));
                    row.key = AnyValue(std::string(rawValue(item)));
                    rows.push_back(std::move(row));
                }
            }
            list = List(std::move(rows)).accessibilityIdentifier("settings.sidebar.results");
        }

        auto onQuit = v.onQuit;
        return VStack(
                   VStackProps{.spacing = 0},
                   HStack(HStackProps{.alignment = VerticalAlignment::firstTextBaseline, .spacing = 6},
                          std::move(header))
                       .padding(Edges::horizontal(), 12)
                       .padding(Edges::top(), 24)
                       .padding(Edges::bottom(), 8),
                   HStack(HStackProps{.spacing = 6}, std::move(field))
                       .padding(Edges::horizontal(), 8)
                       .padding(Edges::vertical(), 6)
                       .background(Paint::quaternary(), Shape::roundedRectangle(8))
                       .padding(Edges::horizontal(), 10)
                       .padding(Edges::bottom(), 4),
                   std::move(list).maxWidth(infinity).frame(mod::FlexFrame{.maxHeight = infinity}),
                   VStack(VStackProps{.spacing = 0}, Divider(),
                          Button(Label("Quit Dravel", "power").maxWidth(infinity),
                                 [onQuit] {
                                     if (onQuit) onQuit();
                                 })
                              .buttonStyle(ButtonStyle::bordered)
                              .keyboardShortcut("q", KeyModifier::command)
                              .padding(12)))
            .frame(mod::FlexFrame{.minWidth = 300, .idealWidth = 340, .maxWidth = 420});
    });
}

}  // namespace dravel

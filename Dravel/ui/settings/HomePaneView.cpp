#include "Dravel/ui/settings/HomePaneView.h"

#include "Dravel/input/PermissionManager.h"
#include "Dravel/onboarding/ui/OnboardingFeatureShowcase.h"
#include "Dravel/runtime/RuntimeBootstrapModel.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Dravel/ui/settings/HomeSearchResultButton.h"
#include "Dravel/ui/settings/HomeStatusCard.h"
#include "Dravel/ui/settings/SettingsNavigationModel.h"
#include "Dravel/ui/settings/SettingsQuickLinkCard.h"
#include "Dravel/ui/settings/SettingsSearchRanker.h"

#include "Platform/foundation/URL.h"
#include "Platform/ui/KeyboardFocus.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

using namespace platform::ui;

namespace {

Node homeSectionHeader(const char* title, const char* subtitle) {
    return VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 2},
                  Text(title).font(Font::system(15, FontWeight::semibold)),
                  Text(subtitle).font(Font::caption()).foregroundStyle(Paint::secondary()))
        .maxWidth(infinity, Alignment::leading());
}

// A footer link, left out when its address does not parse as a URL.
std::optional<Node> footerLink(std::string_view address, const std::function<Node(std::string)>& make) {
    if (!platform::URL::parse(address)) return std::nullopt;
    return make(std::string(address));
}

Node footerSeparator() { return Text("\u00B7").foregroundStyle(Paint::tertiary()).accessibilityHidden(); }

}  // namespace

Node HomePaneView::body() const {
    auto pane = std::make_shared<const HomePaneView>(*this);
    return View("HomePaneView", [pane](ViewContext& ctx) {
        SettingsWindowServices& s = pane->services;
        SettingsNavigationModel* nav = &pane->navigation;
        const bool enabled = ui::observe(ctx, s.suggestionSettings.isGloballyEnabled());
        ui::observe(ctx, s.suggestionSettings.openAICompatibleModelName());
        ctx.read(s.runtimeModel.availableModels());
        ctx.read(s.runtimeModel.selectedModelFilename());
        const bool pending = ctx.read(nav->pendingSearchFocus);
        auto search = ctx.state<std::string>("search", "");
        auto focused = ctx.state<bool>("isSearchFocused", false);
        auto appeared = ctx.state<bool>("hasAppeared", false);
        Window* window = ctx.window();
        if (pending) {
            // Focus the field, then clear the request on the next turn.
            focused.set(true);
            if (window) KeyboardFocus::of(*window).focus(searchFieldIdentifier);
            ctx.runtime().runLoop().post([nav] { nav->pendingSearchFocus.setIfChanged(false); });
        }
        const std::string trimmed = SettingsSearchQuery{search.get()}.trimmedText();
        const std::string locale = ctx.environment().locale;
        const DesktopWording* wording = &ctx.runtime().wording();
        auto results = SettingsSearchRanker::rankedItems(trimmed, allSettingsItems(), locale, wording);
        if (results.size() > maxResults) results.resize(maxResults);
        auto open = [nav](SettingsCategory c) { nav->open(c); };

        std::vector<Node> column;
        // Header.
        std::vector<Node> titleRow;
        titleRow.push_back(Text("Dravel").font(Font::system(26, FontWeight::bold, FontDesign::rounded)));
        if (s.versionLabel)
            titleRow.push_back(Text(*s.versionLabel)
                                   .font(Font::caption().weighted(FontWeight::medium))
                                   .foregroundStyle(Paint::secondary())
                                   .padding(Edges::horizontal(), 7)
                                   .padding(Edges::vertical(), 2)
                                   .background(Capsule().fill(Paint::quaternary().withOpacity(0.7))));
        const bool dark = ctx.environment().colorScheme == ColorScheme::dark;
        column.push_back(VStack(
            VStackProps{.spacing = 10},
            Image("DravelLogo")
                .resizable()
                .frame(64, 64)
                .clipShape(Shape::roundedRectangle(14))
                .shadow(Color::rgb(0, 0.478, 1.0, 0.4), 16, 0, 6)
                .scaleEffect(appeared.get() ? 1 : 0.9, UnitPoint::center())
                .opacity(appeared.get() ? 1 : 0)
                .accessibilityIdentifier(logoIdentifier),
            HStack(HStackProps{.alignment = VerticalAlignment::firstTextBaseline, .spacing = 8}, std::move(titleRow)),
            HStack(HStackProps{.spacing = 0},
                   Text("Write faster, ").font(Font::system(15, FontWeight::regular, FontDesign::rounded)),
                   Text("everywhere you type")
                       .font(Font::system(15, FontWeight::regular, FontDesign::rounded))
                       .foregroundStyle(dark ? Color::rgb(0.65, 0.65, 0.65) : Color::rgb(0.45, 0.45, 0.45))))
                             .maxWidth(infinity));

        // Search field.
        std::vector<Node> field;
        field.push_back(Symbol("magnifyingglass")
                            .font(Font::system(14, FontWeight::medium))
                            .foregroundStyle(Paint::secondary())
                            .accessibilityHidden());
        field.push_back(TextField("Search every setting", search.binding(),
                                  [focused, window](bool editing) {
                                      focused.set(editing);
                                      if (window && editing) KeyboardFocus::of(*window).focus(searchFieldIdentifier);
                                  })
                            .textFieldStyle(TextFieldStyle::plain)
                            .font(Font::system(14))
                            .accessibilityIdentifier(searchFieldIdentifier)
                            .onSubmit([search, nav, locale, wording] {
                                auto found = SettingsSearchRanker::rankedItems(
                                    SettingsSearchQuery{search.get()}.trimmedText(), allSettingsItems(), locale,
                                    wording);
                                if (found.empty()) return;
                                nav->navigate(found.front());
                                search.set("");
                            }));
        if (trimmed.empty())
            field.push_back(Text("\u2318F")
                                .font(Font::caption().weighted(FontWeight::medium))
                                .foregroundStyle(Paint::tertiary())
                                .padding(Edges::horizontal(), 5)
                                .padding(Edges::vertical(), 2)
                                .background(RoundedRectangle(5).fill(Paint::quaternary().withOpacity(0.5)))
                                .accessibilityHidden());
        else
            field.push_back(Button(Symbol("xmark.circle.fill").foregroundStyle(Paint::secondary()),
                                   [search] { search.set(""); })
                                .buttonStyle(ButtonStyle::plain)
                                .accessibilityLabel("Clear search"));
        column.push_back(HStack(HStackProps{.spacing = 8}, std::move(field))
                             .padding(Edges::horizontal(), 12)
                             .padding(Edges::vertical(), 10)
                             .background(Color::named(Color::Semantic::textBackground), Shape::roundedRectangle(12))
                             .overlay(RoundedRectangle(12).stroke(focused.get() ? Paint(Color::accent().opacity(0.55))
                                                                               : Paint::primary().withOpacity(0.1),
                                                                  1))
                             .shadow(Color::rgb(0, 0, 0, 0.07), 5, 0, 2)
                             .accessibilityLabel("Search settings"));

        if (trimmed.empty()) {
            column.push_back(HStack(HStackProps{.spacing = 12}, HomeStatusCard::powerCard(s, enabled),
                                    HomeStatusCard::engineCard(s, pane->attentionCategories, open),
                                    HomeStatusCard::permissionsCard(s.permissionManager.hasRequiredPermissions(), open)));
            std::vector<Node> cards;
            for (auto c : {SettingsCategory::appearance, SettingsCategory::writing, SettingsCategory::shortcuts,
                           SettingsCategory::emoji, SettingsCategory::apps, SettingsCategory::performance})
                cards.push_back(SettingsQuickLinkCard{c, [open, c] { open(c); }}.body());
            column.push_back(VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 10},
                                    homeSectionHeader("Quick settings", "Jump straight to the controls you reach for most."),
                                    Grid(GridProps{.minimumColumnWidth = 260, .horizontalSpacing = 12,
                                                   .verticalSpacing = 12},
                                         std::move(cards))));
            column.push_back(VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 10},
                                    homeSectionHeader("See it in action", "Hover a card to watch it play."),
                                    OnboardingFeatureShowcase{.autoplay = false,
                                                              .showsMacroReference = true,
                                                              .makeMacroExamples = s.makeMacroExamples,
                                                              .macroReferenceGroups = s.macroReferenceGroups}
                                        .body()));
        } else {
            std::vector<Node> rows;
            if (results.empty()) {
                rows.push_back(VStack(VStackProps{.spacing = 6},
                                      Symbol("magnifyingglass").font(Font::system(22)).foregroundStyle(Paint::tertiary()),
                                      Text("No settings match \u201C" + trimmed + "\u201D").foregroundStyle(Paint::secondary()),
                                      Text("Try \u201Ccolor\u201D, \u201Cshortcut\u201D, \u201Cbattery\u201D, or \u201Cprivacy\u201D.")
                                          .font(Font::caption())
                                          .foregroundStyle(Paint::tertiary()))
                                   .maxWidth(infinity)
                                   .padding(Edges::vertical(), 28));
            } else {
                for (std::size_t i = 0; i < results.size(); ++i) {
                    const SettingsItem item = results[i];
                    Node row = HomeSearchResultButton{item, [nav, search, item] {
                                                          nav->navigate(item);
                                                          search.set("");
                                                      }}.body();
                    row.key = AnyValue(std::string(rawValue(item)));
                    rows.push_back(std::move(row));
                    if (i + 1 < results.size()) rows.push_back(Divider().padding(Edges::leading(), 50));
                }
            }
            column.push_back(VStack(VStackProps{.spacing = 0}, std::move(rows))
                                 .background(Paint::ofMaterial(Material::regular), Shape::roundedRectangle(12))
                                 .overlay(RoundedRectangle(12).stroke(Paint::primary().withOpacity(0.07), 1)));
        }
        UIRuntime* runtime = &ctx.runtime();
        std::vector<Node> footer;
        auto add = [&footer](std::optional<Node> item) {
            if (item) footer.push_back(std::move(*item));
        };
        footer.push_back(Text("Free & open source"));
        footer.push_back(footerSeparator());
        add(footerLink(repositoryAddress, [](std::string url) { return Link("GitHub", std::move(url)); }));
        footer.push_back(footerSeparator());
        add(footerLink(issuesAddress, [runtime](std::string url) {
            return Button(Label("Contribute", "person.2").labelStyle(LabelStyle::titleAndIcon),
                          [runtime, url] { runtime->openURL(url); })
                .buttonStyle(ButtonStyle::link)
                .foregroundStyle(Color::named(Color::Semantic::pink))
                .accessibilityIdentifier(contributeIdentifier);
        }));
        footer.push_back(footerSeparator());
        add(footerLink(contributorGuideAddress, [](std::string url) { return Link("Contributor Guide", std::move(url)); }));
        column.push_back(HStack(HStackProps{.spacing = 6}, std::move(footer))
                             .font(Font::caption())
                             .foregroundStyle(Paint::secondary())
                             .padding(Edges::top(), 4));

        return ScrollView(VStack(VStackProps{.spacing = 28}, std::move(column))
                              .padding(Edges::horizontal(), 28)
                              .padding(Edges::top(), 28)
                              .padding(Edges::bottom(), 32)
                              .frame(mod::FlexFrame{.maxWidth = 700}))
            .background(Paint::linearGradient({GradientStop{Color::accent().opacity(0.12), 0},
                                               GradientStop{Color::accent().opacity(0), 1}},
                                              UnitPoint::top(), UnitPoint::bottom()),
                        Shape::rectangle())
            .onAppear([appeared, runtime, reduceMotion = ctx.environment().reduceMotion] {
                // The logo grows to full size as it fades in, once per showing.
                if (appeared.get()) return;
                if (reduceMotion) appeared.set(true);
                else runtime->withAnimation(Animation::spring(0.5, 0.8), [&] { appeared.set(true); });
            });
    });
}

}  // namespace dravel

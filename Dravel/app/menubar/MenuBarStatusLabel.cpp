#include "Dravel/app/menubar/MenuBarStatusLabel.h"

#include "Dravel/app/menubar/MenuBarServices.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

std::string abbreviatedWithOneDecimal(std::int64_t count, std::int64_t unit, std::string_view suffix) {
    const std::int64_t tenths = (count + unit / 20) / (unit / 10);
    std::string out = std::to_string(tenths / 10);
    out += '.';
    out += std::to_string(tenths % 10);
    out += suffix;
    return out;
}

std::optional<std::string> abbreviatedCount(std::int64_t count) {
    if (count < 1) return std::nullopt;
    if (count < 1'000) return std::to_string(count);
    if (count < 10'000) return abbreviatedWithOneDecimal(count, 1'000, "K");
    if (count < 1'000'000) return std::to_string(count / 1'000) + "K";
    if (count < 10'000'000) return abbreviatedWithOneDecimal(count, 1'000'000, "M");
    return std::to_string(count / 1'000'000) + "M";
}

Node MenuBarStatusLabelView::body() const {
    AcceptedWordCountModel* coordinator = &suggestionCoordinator;
    SuggestionSettingsModel* settings = &suggestionSettings;
    return View("MenuBarStatusLabelView", [coordinator, settings, openSettings = onOpenSettings,
                                           quit = onQuit](ViewContext& ctx) {
        const bool enabled = ui::observe(ctx, settings->isGloballyEnabled());
        ui::observe(ctx, settings->pauseState());
        const bool countVisible = ui::observe(ctx, settings->isMenuBarWordCountVisible());
        const std::int64_t count = ui::observe(ctx, coordinator->totalTabAcceptedWordCount);
        const bool paused = settings->isTemporarilyPaused();

        std::vector<Node> parts;
        parts.push_back(Image(iconName).resizable().frame(18, 18).accessibilityLabel("Dravel"));
        if (paused || !enabled)
            parts.push_back(Symbol("pause.fill")
                                .font(Font::system(8, FontWeight::bold))
                                .accessibilityLabel(enabled ? "Dravel paused" : "Dravel disabled"));
        if (countVisible)
            if (auto text = abbreviatedCount(count))
                parts.push_back(Text(*text)
                                    .font(Font::system(10, FontWeight::medium).withMonospacedDigit())
                                    .accessibilityLabel(*text + (count == 1 ? " word accepted" : " words accepted")));
        // The menu: the on/off group of the program's window, then Settings
        // and Quit.
        std::vector<Node> menu;
        if (enabled && !paused) {
            std::vector<Node> durations;
            for (auto duration : kAllSuggestionPauseDurations)
                durations.push_back(Button(std::string(title(duration)), [settings, duration] { settings->pause(duration); }));
            menu.push_back(Menu(Text("Pause Dravel"), std::move(durations)));
        } else {
            menu.push_back(Button("Enable Dravel", [settings] { settings->enableSuggestions(); }));
        }
        if (openSettings || quit) menu.push_back(Divider());
        if (openSettings) menu.push_back(Button(settingsTitle, openSettings));
        if (quit) menu.push_back(Button(quitTitle, quit));
        return HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 2}, std::move(parts))
            .contextMenu(std::move(menu));
    });
}

}  // namespace dravel

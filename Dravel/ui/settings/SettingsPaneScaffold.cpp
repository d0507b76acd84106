#include "Dravel/ui/settings/SettingsPaneScaffold.h"

#include "Dravel/ui/settings/SettingsItemAnchor.h"

#include "Platform/runloop/RunLoop.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Window.h"

#include <memory>

namespace dravel {

using namespace platform::ui;

namespace {

// The two scrolls after an appearance; they end with the pane.
struct AppearanceScrolls {
    platform::TimerHandle first, second;
};

void scrollTo(Window* window, SettingsItem item) {
    if (!window || !window->host()) return;
    window->runtime().withAnimation(Animation::easeInOut(0.35), [&] {
        window->host()->scrollTo(AnyValue(item), UnitPoint::center());
    });
}

}  // namespace

Node SettingsPaneScaffold::body() const {
    auto scaffold = std::make_shared<const SettingsPaneScaffold>(*this);
    return View("SettingsPaneScaffold", [scaffold](ViewContext& ctx) {
        const auto highlighted = settingsHighlightedItem(ctx.environment());
        auto& scrolls = ctx.model<AppearanceScrolls>("appearanceScrolls", [] { return new AppearanceScrolls(); });
        Window* window = ctx.window();
        platform::RunLoop& loop = ctx.runtime().runLoop();

        // The callout keeps its place when absent, so that the rows below
        // keep their identity (and a field its typing) as it comes and goes.
        std::vector<Node> page;
        if (scaffold->callout)
            page.push_back(SettingsCalloutView{*scaffold->callout}.body().padding(Edges::horizontal(), 20).padding(
                Edges::top(), 16));
        else
            page.push_back(Node{});
        page.push_back(Form(scaffold->content).padding(Edges::top(), 12));
        return ScrollView(VStack(VStackProps{.spacing = 0}, std::move(page)))
            .onAppear([highlighted, &scrolls, window, &loop] {
                if (!highlighted) return;
                const SettingsItem item = *highlighted;
                scrolls.first = loop.postAfter(firstScrollDelay, [window, item] { scrollTo(window, item); });
                scrolls.second = loop.postAfter(firstScrollDelay + secondScrollDelay,
                                                [window, item] { scrollTo(window, item); });
            })
            .onChange(AnyValue(highlighted), [window](const AnyValue&, const AnyValue& now) {
                if (auto* item = now.get<std::optional<SettingsItem>>(); item && *item) scrollTo(window, **item);
            });
    });
}

}  // namespace dravel

#include "Dravel/input/ScreenFrameReader.h"

#include "Platform/ui/Inspector.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Window.h"

namespace dravel {

namespace ui = platform::ui;

ui::Node ScreenFrameReader(ui::Binding<platform::Rect> frameInScreen) {
    return ui::View("ScreenFrameReader", [frameInScreen](ui::ViewContext& ctx) {
        if (ui::Window* window = ctx.window()) {
            ui::UIRuntime* runtime = &ctx.runtime();
            const auto number = window->windowNumber();
            const auto identity = ctx.identity();
            auto report = frameInScreen.set;  // the one current now
            runtime->runLoop().post([runtime, number, identity, report] {
                ui::Window* w = runtime->windows().find(number);
                if (!w || !w->host() || !report) return;
                ui::NodeRef node(w->host(), identity);
                if (!node.exists()) return;
                report(node.screenFrame());
            });
        }
        return ui::Rectangle().foregroundStyle(ui::Paint(ui::Color::clear()));
    });
}

}  // namespace dravel

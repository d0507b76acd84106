#pragma once

#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace dravel::platform::ui::testing {

// The node `q` finds in `window`. When there is none, the test fails naming
// the query, and the exception ends the test's step.
inline NodeRef mustFind(const Inspector& inspect, const Window& window, const Query& q) {
    auto found = inspect.find(window, q);
    EXPECT_TRUE(found) << (q.identifier ? *q.identifier : q.text.value_or("?"));
    if (!found) throw std::runtime_error("not found");
    return *found;
}

// A run loop on a manual clock, a UI runtime and an inspector over it.
class UITestBase : public ::testing::Test {
protected:
    ManualClock clock;
    RunLoop loop{clock, 1};
    UIRuntime ui{loop};
    Inspector inspect{ui};

    std::unique_ptr<Window> show(Node root, Rect content = Rect(100, 100, 300, 200), WindowConfig config = {}) {
        config.contentRect = content;
        auto w = std::make_unique<Window>(ui, config);
        w->setContent(std::move(root));
        w->makeKeyAndOrderFront();
        ui.flush();
        return w;
    }
    NodeRef must(const Query& q) {
        auto found = inspect.find(q);
        EXPECT_TRUE(found.has_value());
        if (!found) throw std::runtime_error("node not found");
        return *found;
    }
};

}  // namespace dravel::platform::ui::testing

#pragma once

#include "Dravel/input/InputMonitor.h"
#include "Dravel/input/InputSuppressionController.h"
#include "Dravel/input/SuggestionInserter.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/sim/SimWorld.h"

#include <memory>

namespace dravel::testing {

// A simulated desktop with TextEdit's focused field, the keyboard, the
// pasteboard and the input sources, on a manual clock.
struct InputTestWorld {
    // The primary display, Accessibility granted, one background worker.
    sim::SimWorld simWorld{{.backgroundThreads = 1}};
    platform::ManualClock& clock = simWorld.manualClock();
    platform::RunLoop& runLoop = simWorld.runLoop();
    sim::SimDesktop& desktop = simWorld.desktop();
    sim::SimPasteboard& pasteboard = simWorld.pasteboard();
    sim::SimInputSources& inputSources = simWorld.inputSources();
    sim::SimKeyboard& keyboard = simWorld.keyboard();
    std::shared_ptr<platform::CapturingLogHandler> logs = std::make_shared<platform::CapturingLogHandler>();
    sim::SimApplication* app = nullptr;
    sim::SimElement* field = nullptr;

    InputTestWorld() {
        app = &desktop.launch({"com.apple.TextEdit", "TextEdit", {}});
        auto& window = app->addWindow("Untitled", platform::Rect(100, 100, 400, 300));
        field = &window.addText("AXTextArea", platform::Rect(110, 130, 200, 100), "", platform::TextRange{0, 0});
        desktop.activate(app->processIdentifier());
        desktop.focus(*field);
    }
    platform::Logger logger(std::string label) { return platform::Logger(std::move(label), logs); }
    bool logged(std::string_view message) const { return logs->contains(message); }
    void setField(std::string_view text) {
        field->setValue(text);
        field->setSelection(platform::TextRange{static_cast<long>(sim::toUTF16(text).size()), 0});
    }
};

}  // namespace dravel::testing

#pragma once

#include "Dravel/input/InputMonitor.h"
#include "Dravel/input/InputSuppressionController.h"
#include "Dravel/input/SuggestionInserter.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimInputSources.h"
#include "Platform/sim/SimKeyboard.h"
#include "Platform/sim/SimPasteboard.h"

#include <memory>

namespace dravel::testing {

// A simulated desktop with TextEdit's focused field, the keyboard, the
// pasteboard and the input sources, on a manual clock.
struct InputTestWorld {
    platform::ManualClock clock;
    platform::RunLoop runLoop{clock, 0};
    sim::SimDesktop desktop{clock};
    sim::SimPasteboard pasteboard;
    sim::SimInputSources inputSources;
    sim::SimKeyboard keyboard{desktop, &pasteboard, &inputSources};
    std::shared_ptr<platform::CapturingLogHandler> logs = std::make_shared<platform::CapturingLogHandler>();
    sim::SimApplication* app = nullptr;
    sim::SimElement* field = nullptr;

    InputTestWorld() {
        clock.attach(&runLoop);
        desktop.useDefaultScreen();
        app = &desktop.launch({"com.apple.TextEdit", "TextEdit", {}});
        auto& window = app->addWindow("Untitled", platform::Rect(100, 100, 400, 300));
        field = &window.addText("AXTextArea", platform::Rect(110, 130, 200, 100), "", platform::TextRange{0, 0});
        desktop.activate(app->processIdentifier());
        desktop.focus(*field);
    }
    ~InputTestWorld() { clock.detach(&runLoop); }

    platform::Logger logger(std::string label) { return platform::Logger(std::move(label), logs); }
    bool logged(std::string_view message) const { return logs->contains(message); }
    void setField(std::string_view text) {
        field->setValue(text);
        field->setSelection(platform::TextRange{static_cast<long>(sim::toUTF16(text).size()), 0});
    }
};

}  // namespace dravel::testing

#pragma once

// The whole application with its own engine chain, for the scenarios whose
// work really runs on other threads (decoding, HTTP).

#include "AppScenarioFixture.h"

#include "tests/support/runloop/RealTimePump.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace dravel::scenario {

// The application with its own engine chain. Decoding runs on real threads,
// so these scenarios let real time pass while the manual clock moves along.
class RealEngineScenario : public AppScenario {
protected:
    // Runs the loop and moves virtual time until `done` or the real deadline.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds deadline) {
        return dravel::testing::pumpUntil(runLoop, clock, done, deadline);
    }

    bool logged(std::string_view message) {
        for (const auto& record : dravel::testing::coordinatorLogs().records())
            if (record.message == message) return true;
        return false;
    }

    // Types into the focused field, key by key, letting the pipeline run.
    void typeSlowly(std::string_view text) {
        for (char c : text) {
            keyboard.typeText(std::string(1, c));
            runLoop.runUntil([] { return false; }, std::chrono::milliseconds(2));
            advance(60);
        }
    }

    // The pipeline ran to its end for a request: a result came back and was
    // either shown or turned away by a named judgement; never an error.
    void expectJudgedResult() {
        const bool finished = pumpUntil(
            [&] {
                if (phase().kind == SuggestionPipelinePhase::Kind::ready) return true;
                if (phase().kind == SuggestionPipelinePhase::Kind::failed) return true;
                return stageLogged("empty-result") || stageLogged("ready") || judgedAway();
            },
            std::chrono::seconds(120));
        ASSERT_TRUE(finished) << "phase " << static_cast<int>(phase().kind) << " " << hideReason();
        EXPECT_NE(phase().kind, SuggestionPipelinePhase::Kind::failed) << hideReason();
        // Typed characters start speculative requests; a debounced one logs
        // "generating".
        EXPECT_TRUE(stageLogged("generating") || stageLogged("speculative-generating"));
        RecordProperty("outcome", ::testing::PrintToString(phase()) + ": " +
                                      (overlay().isVisible() ? "shows \"" + ghostText() + "\"" : hideReason()));
        if (phase().kind == SuggestionPipelinePhase::Kind::ready) {
            EXPECT_TRUE(overlay().isVisible()) << hideReason();
        }
    }

    bool judgedAway() {
        static const char* const reasons[] = {
            "Overlay hidden because the completion failed the seam guard.",
            "Overlay hidden because the model returned an empty continuation.",
            "Overlay hidden because the completion attached to a word the user had already ended.",
            "Overlay hidden because the current word looks misspelled.",
        };
        const auto reason = hideReason();
        for (const char* r : reasons)
            if (reason == r) return true;
        return false;
    }
};

}  // namespace dravel::scenario

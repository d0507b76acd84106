// The Accessibility API over AT-SPI2 against the GTK test application on a
// private desktop: a poll of an unchanged field, a snapshot of a long field
// after one typed character, and the time from a typed character to the
// snapshot that shows it.

#include "Platform/atspi/AtspiAccessibility.h"
#include "Platform/atspi/AtspiConnection.h"
#include "Platform/foundation/Text.h"
#include "tests/support/desktop/AccessibleDesktop.h"
#include "tests/support/desktop/TextFieldsApp.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace dravel::platform {
namespace {

using testing::AccessibleDesktop;
using testing::TextFieldsApp;

constexpr long kFieldLength = 8192;

// One application and one Accessibility client for the whole program, with
// the text view focused and holding 8,192 characters.
struct Scene {
    std::unique_ptr<TextFieldsApp> app;
    std::unique_ptr<AtspiAccessibility> ax;
    AXElement systemWide;
    AXElement field;
    std::string error;

    bool waitUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            ax->processEvents();
            if (condition()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            AtspiConnection::waitForMessages(5);
        }
    }

    std::size_t valueLength() {
        auto v = ax->copyAttributeValue(field, "AXValue");
        return v && v->is<std::string>() ? v->get<std::string>()->size() : 0;
    }

    // The scene, or null when it did not come up (the benchmark is skipped).
    static Scene* readyFor(benchmark::State& state) {
        Scene& s = shared();
        if (s.error.empty()) return &s;
        state.SkipWithError(s.error.c_str());
        return nullptr;
    }

    static Scene& shared() {
        static Scene scene = [] {
            Scene s;
            AccessibleDesktop& desktop = AccessibleDesktop::shared();
            if (!desktop.ready()) {
                s.error = desktop.error();
                return s;
            }
            s.app = TextFieldsApp::launch(desktop.launcher());
            if (!s.app) {
                s.error = "the GTK test application did not start";
                return s;
            }
            s.ax = std::make_unique<AtspiAccessibility>(desktop.clock());
            s.systemWide = s.ax->createSystemWide();
            std::string text;
            while (static_cast<long>(text.size()) < kFieldLength) text += "A line of text that wraps. ";
            text.resize(kFieldLength);
            s.app->focus("view");
            s.app->setText("view", text);
            const bool focused = s.waitUntil([&] {
                auto f = s.ax->copyAttributeValue(s.systemWide, "AXFocusedUIElement");
                if (!f || !f->is<AXElement>()) return false;
                s.field = *f->get<AXElement>();
                return s.valueLength() == text.size();
            });
            if (!focused) s.error = "the text view's focus or text did not arrive";
            return s;
        }();
        return scene;
    }
};

// What a focus poll reads of an unchanged field.
void pollOnce(Scene& s) {
    auto focused = s.ax->copyAttributeValue(s.systemWide, "AXFocusedUIElement");
    const AXElement& field = *focused->get<AXElement>();
    benchmark::DoNotOptimize(s.ax->copyAttributeValue(field, "AXRole"));
    benchmark::DoNotOptimize(s.ax->copyAttributeValue(field, "AXSelectedTextRange"));
    benchmark::DoNotOptimize(s.ax->copyAttributeValue(field, "AXNumberOfCharacters"));
    benchmark::DoNotOptimize(s.ax->copyAttributeValue(field, "AXFrame"));
}

void BM_FocusPollOfAnUnchangedField(benchmark::State& state) {
    Scene* scene = Scene::readyFor(state);
    if (!scene) return;
    Scene& s = *scene;
    pollOnce(s);
    for (auto _ : state) pollOnce(s);
}
BENCHMARK(BM_FocusPollOfAnUnchangedField);

// Types one character and waits until its events have arrived (not yet
// applied).
void typeOneCharacter(Scene& s) {
    s.app->type("view", "x");
    AtspiConnection::waitForMessages(1000);
}

// The field's text, selection and length after one typed character (whose
// events have arrived): what a poll reads once the field changed.
void BM_SnapshotOf8192CharactersAfterOneTypedCharacter(benchmark::State& state) {
    Scene* scene = Scene::readyFor(state);
    if (!scene) return;
    Scene& s = *scene;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t before = s.valueLength();
        typeOneCharacter(s);
        state.ResumeTiming();
        s.ax->processEvents();
        auto value = s.ax->copyAttributeValue(s.field, "AXValue");
        benchmark::DoNotOptimize(s.ax->copyAttributeValue(s.field, "AXSelectedTextRange"));
        benchmark::DoNotOptimize(s.ax->copyAttributeValue(s.field, "AXNumberOfCharacters"));
        state.PauseTiming();
        if (!value || !value->is<std::string>() || value->get<std::string>()->size() != before + 1) {
            // The character's events had not all arrived: wait for them.
            s.waitUntil([&] { return s.valueLength() == before + 1; });
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SnapshotOf8192CharactersAfterOneTypedCharacter)->Iterations(500)->Unit(benchmark::kMicrosecond);

// The caret's bounds after one typed character: one request to the
// application, so mostly the time the application takes to answer.
void BM_CaretBoundsAfterOneTypedCharacter(benchmark::State& state) {
    Scene* scene = Scene::readyFor(state);
    if (!scene) return;
    Scene& s = *scene;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t before = s.valueLength();
        typeOneCharacter(s);
        s.waitUntil([&] { return s.valueLength() == before + 1; });
        auto selection = s.ax->copyAttributeValue(s.field, "AXSelectedTextRange");
        const TextRange caret{selection && selection->is<TextRange>() ? selection->get<TextRange>()->location : 0, 0};
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.ax->copyParameterizedAttributeValue(s.field, "AXBoundsForRange", caret));
    }
}
BENCHMARK(BM_CaretBoundsAfterOneTypedCharacter)->Iterations(200)->Unit(benchmark::kMicrosecond);

// From the application's acknowledgement of a typed character to the first
// snapshot that holds it.
void BM_TypedCharacterToSnapshot(benchmark::State& state) {
    Scene* scene = Scene::readyFor(state);
    if (!scene) return;
    Scene& s = *scene;
    for (auto _ : state) {
        const std::size_t before = s.valueLength();
        s.app->type("view", "y");
        const auto typed = std::chrono::steady_clock::now();
        s.waitUntil([&] { return s.valueLength() == before + 1; });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - typed).count());
    }
}
BENCHMARK(BM_TypedCharacterToSnapshot)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace dravel::platform

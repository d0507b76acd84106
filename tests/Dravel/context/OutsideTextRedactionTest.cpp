// Outside text on every path it takes into a request (the clipboard, the
// recognised screen lines, the window title, a history example), through
// the request builder with the redactor the application installs: no
// secret by another spelling reaches the request in any form, and ordinary
// text reaches it as it would with nothing to redact.

#include "Dravel/context/ScreenTextRedactor.h"
#include "Dravel/context/SensitiveTextRedactor.h"
#include "Dravel/prompt/PromptContextSanitizer.h"
#include "Dravel/prompt/SuggestionRequest.h"
#include "tests/support/redaction/DisguisedSecrets.h"

#include <gtest/gtest.h>

#include <functional>

namespace dravel {
namespace {

enum class Path { clipboard, screen, title, history };

constexpr Path kPaths[] = {Path::clipboard, Path::screen, Path::title, Path::history};

const char* nameOf(Path path) {
    switch (path) {
        case Path::clipboard: return "clipboard";
        case Path::screen: return "screen";
        case Path::title: return "title";
        case Path::history: return "history";
    }
    return "";
}

const SensitiveTextRedactor& redactor() {
    static const SensitiveTextRedactor instance;
    return instance;
}

using Redact = std::function<std::optional<std::string>(std::string_view)>;

std::optional<std::string> redacted(std::string_view text) {
    auto result = redactor().redactSensitiveText(text);
    if (!result) return std::nullopt;
    return std::move(result->text);
}

std::optional<std::string> redactedShaped(std::string_view text) { return redactor().redactShapedText(text); }

std::optional<std::string> unchanged(std::string_view text) { return std::string(text); }

// The request built with `text` on one path, the others empty. Screen text
// arrives as recognised lines, redacted as written and cleaned as the
// screenshot context generator does before the builder sees it.
SuggestionRequest requestWith(Path path, const std::string& text, const Redact& redact, const Redact& redactShaped) {
    SuggestionCaretContext context;
    context.applicationName = "Mail";
    context.bundleIdentifier = "com.example.mail";
    context.precedingText = "Dear team, the hotel booking for";
    SuggestionSettingsSnapshot settings;
    settings.isClipboardContextEnabled = true;
    settings.isSurfaceContextEnabled = true;
    settings.selectedEngine = SuggestionEngineKind::llamaOpenSource;
    PromptBuildServices services;
    services.redactSensitiveText = redact;
    services.redactShapedText = redactShaped;
    services.makeRequestID = [] { return std::string("req_paths"); };
    std::optional<std::string> clipboard;
    std::optional<std::string> screen;
    std::vector<std::string> history;
    switch (path) {
        case Path::clipboard:
            clipboard = text;
            break;
        case Path::screen: {
            const auto lines = ScreenTextRedactor::redactedLines(redactor(), {OCRLine{text, 0.9f, std::nullopt}});
            if (!lines) return {};
            std::string joined;
            for (const auto& line : *lines) joined += line.text + "\n";
            screen = redactShaped(PromptContextSanitizer::sanitize(joined));
            break;
        }
        case Path::title:
            context.windowTitle = text;
            break;
        case Path::history:
            history.push_back(text);
            break;
    }
    return SuggestionRequest::build(context, settings, SuggestionConfiguration::standard(), clipboard, screen,
                                    history, services)
        .request;
}

// What of the request came from outside the field.
std::string outsideText(const SuggestionRequest& request) {
    std::string all = request.prompt;
    for (const auto* piece : {&request.clipboardContext, &request.visualContextSummary})
        if (*piece) all += "\n" + **piece;
    if (request.surfaceContext && request.surfaceContext->windowTitle)
        all += "\n" + *request.surfaceContext->windowTitle;
    for (const auto& example : request.historyExamples) all += "\n" + example;
    return all;
}

TEST(OutsideTextRedactionTest, NoSecretByAnotherSpellingReachesARequestOnAnyPath) {
    for (const auto& secret : testing::secretsByAnotherSpelling()) {
        const std::string text = "Hotel booking for the team: " + secret.written + " thanks";
        for (const Path path : kPaths) {
            const SuggestionRequest request = requestWith(path, text, redacted, redactedShaped);
            const std::string all = outsideText(request);
            EXPECT_NE(all.find("redacted"), std::string::npos) << secret.what << " on " << nameOf(path) << "\n" << all;
            for (const std::string& fragment : secret.fragments)
                EXPECT_EQ(all.find(fragment), std::string::npos)
                    << secret.what << " on " << nameOf(path) << ": " << fragment << "\n" << all;
        }
    }
}

TEST(OutsideTextRedactionTest, OrdinaryTextReachesARequestOnEveryPathAsIfNothingWereRedacted) {
    for (const std::string& ordinary : testing::ordinaryTexts()) {
        const std::string text = "Hotel booking for the team. " + ordinary;
        for (const Path path : kPaths) {
            const SuggestionRequest request = requestWith(path, text, redacted, redactedShaped);
            const SuggestionRequest plain = requestWith(path, text, unchanged, unchanged);
            EXPECT_EQ(request.prompt, plain.prompt) << nameOf(path);
            EXPECT_EQ(outsideText(request).find("redacted"), std::string::npos) << nameOf(path) << ": " << ordinary;
        }
    }
}

}  // namespace
}  // namespace dravel

#include "Dravel/prompt/FoundationModelPromptComposer.h"

#include "Dravel/base/AppSurfaceClass.h"
#include "Dravel/prompt/SuggestionRequest.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <vector>

namespace dravel {

namespace text = platform::text;

namespace {

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out.push_back('\n');
        out += lines[i];
    }
    return out;
}

std::optional<std::string_view> surfaceSentence(AppSurfaceClass surfaceClass) {
    switch (surfaceClass) {
        case AppSurfaceClass::codeEditor:
            return "The user is writing code, so the continuation should be code rather than prose.";
        case AppSurfaceClass::email:
            return "The user is writing an email, so keep the same register and finish the current thought.";
        case AppSurfaceClass::chat: return "The user is in a chat app, so keep the continuation short and informal.";
        case AppSurfaceClass::browser: return "The user is typing inside a browser, so keep the continuation concise.";
        case AppSurfaceClass::terminal:
        case AppSurfaceClass::other: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::string FoundationModelPromptComposer::instructions(const SuggestionRequest& request) {
    std::vector<std::string> lines{
        "You complete partially-typed text. The user is the author; you produce the next few words they would "
        "type, in their voice.",
        "Output the continuation only: no greeting, no sign-off, no quotes, no markdown, no labels, no "
        "explanation.",
        "Continue from the position immediately after the existing text. Do not repeat or quote the existing text.",
        "Match the existing language, register, casing, and punctuation. Continue the current sentence or thought "
        "rather than restarting it.",
        "Use clipboard or screen context only when it directly helps the next words.",
    };
    if (request.languageInstruction && !request.languageInstruction->empty())
        lines.push_back(*request.languageInstruction);
    lines.push_back("Examples (quotes only mark the boundaries; never output the quotes):");
    lines.push_back("Existing text: \"I just wanted to follow up on the \"");
    lines.push_back("Continuation: proposal we discussed last week.");
    std::vector<std::string> rules;
    for (const std::string& rule : request.customRules) {
        const std::string_view trimmed = text::trimmingWhitespace(rule);
        if (!trimmed.empty()) rules.emplace_back(trimmed);
    }
    if (!rules.empty()) {
        lines.push_back("Your style preferences:");
        for (const std::string& rule : rules) lines.push_back("- " + rule);
        lines.push_back("Apply these only when they fit the continuation naturally; never break the rules above.");
    }
    if (request.extendedContext && !request.extendedContext->empty()) {
        lines.push_back("Reference notes from the user:");
        lines.push_back(*request.extendedContext);
        lines.push_back("Use these notes only when they fit the continuation naturally; never break the rules above.");
    }
    return joinedLines(lines);
}

std::string FoundationModelPromptComposer::prompt(const SuggestionRequest& request) {
    if (text::trimmingWhitespace(request.prefixText).empty())
        return "Continue the text at the caret using a short inline completion.";
    std::vector<std::string> lines{"Screen context:", "User is on " + request.context.applicationName + "."};
    if (const auto sentence = surfaceSentence(classify(request.context.bundleIdentifier, false)))
        lines.emplace_back(*sentence);
    if (const auto& surface = request.surfaceContext) {
        if (surface->windowTitle) lines.push_back("The window is titled \"" + *surface->windowTitle + "\".");
        if (surface->domain) lines.push_back("The user is on " + *surface->domain + ".");
        if (surface->fieldPlaceholder) lines.push_back("The text field is labeled \"" + *surface->fieldPlaceholder + "\".");
    }
    if (request.visualContextSummary && !request.visualContextSummary->empty()) {
        lines.push_back("Screen content:");
        lines.push_back(*request.visualContextSummary);
    }
    std::vector<std::string> examples;
    for (const std::string& example : request.historyExamples)
        if (!example.empty()) examples.push_back(example);
    if (!examples.empty()) {
        lines.emplace_back();
        lines.push_back("Earlier writing by the same user, to match their wording (do not repeat it):");
        for (const std::string& example : examples) lines.push_back("\"" + example + "\"");
    }
    if (request.clipboardContext && !request.clipboardContext->empty()) {
        lines.emplace_back();
        lines.push_back("User's clipboard:");
        lines.push_back(*request.clipboardContext);
    }
    lines.emplace_back();
    lines.push_back("Text before the caret:");
    lines.push_back(request.prefixText);
    const std::string_view after = text::prefixGraphemes(
        request.context.trailingText, static_cast<std::size_t>(std::max<std::int64_t>(0, request.maxSuffixCharacters)));
    if (!after.empty()) {
        lines.emplace_back();
        lines.push_back("Text after the caret:");
        lines.emplace_back(after);
    }
    lines.emplace_back();
    lines.push_back("Write only the next continuation fragment.");
    lines.push_back(request.completionLengthInstruction);
    return joinedLines(lines);
}

std::string FoundationModelPromptComposer::promptPreview(const SuggestionRequest& request) {
    return "Instructions:\n" + instructions(request) + "\n\nPrompt:\n" + prompt(request);
}

}  // namespace dravel

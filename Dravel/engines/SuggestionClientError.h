#pragma once

#include <string>

namespace dravel {

// The one error with which every engine and the engine router report a failed
// generation. The description is the message itself (shown unchanged), or
// "Generation was cancelled." for `cancelled`.
struct SuggestionClientError {
    enum class Case { unavailable, unsupportedLanguageOrLocale, generationFailed, cancelled };
    Case kind = Case::generationFailed;
    std::string message;  // empty for `cancelled`

    static SuggestionClientError unavailable(std::string message) { return {Case::unavailable, std::move(message)}; }
    static SuggestionClientError unsupportedLanguageOrLocale(std::string message) {
        return {Case::unsupportedLanguageOrLocale, std::move(message)};
    }
    static SuggestionClientError generationFailed(std::string message) {
        return {Case::generationFailed, std::move(message)};
    }
    static SuggestionClientError cancelled() { return {Case::cancelled, {}}; }

    bool isCancelled() const { return kind == Case::cancelled; }
    std::string description() const;

    friend bool operator==(const SuggestionClientError&, const SuggestionClientError&) = default;
};

}  // namespace dravel

#include "Dravel/history/TypingHistoryExampleSelector.h"

#include "Dravel/prompt/SurfaceContext.h"
#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace {

std::uint64_t fieldHash(const FocusedInputContext& context) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](std::string_view bytes) {
        for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xFF) * 1099511628211ull;
    };
    mix(context.bundleIdentifier);
    mix(std::to_string(context.processIdentifier));
    mix(context.elementIdentifier);
    return h;
}

bool containsText(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

std::string TypingHistoryExampleSelector::queryText(std::string_view precedingText,
                                                    const std::optional<std::string>& windowTitle) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < precedingText.size()) {
        std::size_t next = at;
        const char32_t scalar = platform::text::decodeNext(precedingText, next);
        if (platform::text::isWhiteSpaceScalar(scalar)) {
            at = next;
            continue;
        }
        const std::size_t start = at;
        at = next;
        while (at < precedingText.size()) {
            std::size_t after = at;
            if (platform::text::isWhiteSpaceScalar(platform::text::decodeNext(precedingText, after))) break;
            at = after;
        }
        words.push_back(precedingText.substr(start, at - start));
    }
    const std::size_t count = words.size();
    const std::size_t counted = count < 24 ? count / 8 * 8 : count / 24 * 24;
    const std::size_t first = counted > kMostQueryWords ? counted - kMostQueryWords : 0;
    std::string text;
    for (std::size_t i = first; i < counted; ++i) {
        if (i > first) text.push_back(' ');
        text.append(words[i]);
    }
    text.push_back(' ');
    if (windowTitle) text += *windowTitle;
    return text;
}

std::vector<std::string> TypingHistoryExampleSelector::rotateExamples(const std::vector<std::string>& previous,
                                                                      const std::vector<std::string>& pool,
                                                                      const std::vector<std::string>& fresh) {
    std::vector<std::string> spare;
    for (const std::string& example : fresh)
        if (!containsText(previous, example)) spare.push_back(example);
    std::size_t nextSpare = 0;
    std::vector<std::string> result;
    for (const std::string& example : previous) {
        if (containsText(pool, example)) {
            result.push_back(example);
        } else if (nextSpare < spare.size()) {
            result.push_back(spare[nextSpare++]);
        }
    }
    while (result.size() < fresh.size() && nextSpare < spare.size()) result.push_back(spare[nextSpare++]);
    return result;
}

std::vector<std::string> TypingHistoryExampleSelector::examples(const TypingHistoryIndex& index,
                                                                const FocusedInputContext& context) {
    const std::string query = queryText(context.precedingText, context.windowTitle);
    const std::uint64_t field = fieldHash(context);
    std::string key = std::to_string(field) + "|" + query;
    if (!exampleCache_ || exampleCache_->key != key) {
        TypingHistoryQuery search{query, context.bundleIdentifier,
                                  SurfaceContext::normalizedDomain(context.focusedURLString), context.precedingText};
        ++searchCount_;
        exampleCache_ = Cache{std::move(key), index.search(search, kCandidateLimit, kPassageBudget)};
    }
    const auto& candidates = exampleCache_->candidates;
    std::vector<std::string> result = TypingHistoryIndex::passages(candidates, context.precedingText, kExampleCount);
    if (shownExamples_ && shownExamples_->fieldKey == field && !shownExamples_->examples.empty()) {
        const auto pool = TypingHistoryIndex::passages(candidates, context.precedingText, kPoolSize);
        result = rotateExamples(shownExamples_->examples, pool, result);
    }
    shownExamples_ = Shown{field, result};
    return result;
}

void TypingHistoryExampleSelector::clear() {
    exampleCache_.reset();
    shownExamples_.reset();
}

}  // namespace dravel

#include "Dravel/prompt/PromptPatterns.h"

#include <cstdio>
#include <cstdlib>

namespace dravel::prompt_patterns {
namespace {

constexpr FixedPattern kTerminalEscape{"terminalEscape", "\\u001B\\[[0-?]*[ -/]*[@-~]"};
constexpr FixedPattern kWhitespaceRun{"whitespaceRun", "\\s+"};
constexpr FixedPattern kChatHeader{"chatHeader", "<\\|start_header_id\\|>.*?<\\|end_header_id\\|>"};
constexpr FixedPattern kClosedReasoning{"closedReasoningBlock", "<think>[\\s\\S]*?</think>"};
constexpr FixedPattern kUnclosedReasoning{"unclosedReasoningBlock", "<think>[\\s\\S]*"};
constexpr FixedPattern kBracketTag{"bracketTag", "^\\[/?[A-Za-z][A-Za-z0-9 _-]{0,24}\\]"};
constexpr FixedPattern kMarkupTag{"markupTag", "</?[a-zA-Z][a-zA-Z0-9]*(\\s[^<>]*)?>"};

platform::Regex compileFixed(const FixedPattern& fixed) {
    auto compiled = platform::Regex::compile(fixed.pattern);
    if (!compiled) {
        std::fprintf(stderr, "Fixed pattern %.*s does not compile: %s\n", static_cast<int>(fixed.name.size()),
                     fixed.name.data(), compiled.error().description().c_str());
        std::abort();
    }
    return std::move(*compiled);
}

}  // namespace

const std::vector<FixedPattern>& all() {
    static const std::vector<FixedPattern> patterns{kTerminalEscape, kWhitespaceRun, kChatHeader, kClosedReasoning,
                                                    kUnclosedReasoning, kBracketTag, kMarkupTag};
    return patterns;
}

const platform::Regex& terminalEscape() {
    static const platform::Regex regex = compileFixed(kTerminalEscape);
    return regex;
}
const platform::Regex& whitespaceRun() {
    static const platform::Regex regex = compileFixed(kWhitespaceRun);
    return regex;
}
const platform::Regex& chatHeader() {
    static const platform::Regex regex = compileFixed(kChatHeader);
    return regex;
}
const platform::Regex& closedReasoningBlock() {
    static const platform::Regex regex = compileFixed(kClosedReasoning);
    return regex;
}
const platform::Regex& unclosedReasoningBlock() {
    static const platform::Regex regex = compileFixed(kUnclosedReasoning);
    return regex;
}
const platform::Regex& bracketTag() {
    static const platform::Regex regex = compileFixed(kBracketTag);
    return regex;
}
const platform::Regex& markupTag() {
    static const platform::Regex regex = compileFixed(kMarkupTag);
    return regex;
}

}  // namespace dravel::prompt_patterns

#pragma once

// The fixed regular expressions of prompt building and output filtering,
// each compiled once on first use (thread-safe) and shared. A pattern that
// does not compile is a programming error: the test suite compiles every
// one of them, and at run time such a pattern stops the process rather than
// being skipped silently.

#include "Platform/foundation/Regex.h"

#include <string_view>
#include <vector>

namespace dravel::prompt_patterns {

struct FixedPattern {
    std::string_view name;
    std::string_view pattern;
};

// Every fixed pattern, for the test that compiles them all.
const std::vector<FixedPattern>& all();

// A terminal control sequence: ESC "[" parameters intermediates final.
const platform::Regex& terminalEscape();
// A run of white space.
const platform::Regex& whitespaceRun();
// A chat-template header block (does not cross line breaks).
const platform::Regex& chatHeader();
// A closed and an unclosed reasoning block.
const platform::Regex& closedReasoningBlock();
const platform::Regex& unclosedReasoningBlock();
// A bracketed tag at the start of a completion.
const platform::Regex& bracketTag();
// An HTML or XML tag.
const platform::Regex& markupTag();

}  // namespace dravel::prompt_patterns

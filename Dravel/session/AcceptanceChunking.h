#pragma once

// How much of the remaining suggestion one accept takes: the next word, the
// next phrase, the white space that travels with a chunk, the trim against the
// text before the caret, and the word count of inserted text. Pure functions;
// results that are prefixes of the input are views into it.

#include "Dravel/prompt/SentenceBoundary.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace dravel::SuggestionSessionReconciler {

// Whether the full stop at byte offset `periodOffset` of `text` ends a
// sentence (rather than closing an abbreviation, an initial or a number).
// The sentence-end detection of the prompt module is the default.
using SentenceEndingPeriodTest = bool (*)(std::string_view text, std::size_t periodOffset);

// The next word with its leading white space and, per the flag, its trailing
// punctuation; always a prefix of `text`.
std::string_view nextWordChunk(std::string_view text, bool keepTrailingPunctuation);

// Words up to and including the first phrase end (a sentence end, a CJK comma
// or a line feed); the whole text when it has none.
std::string_view nextPhraseChunk(std::string_view text, bool keepTrailingPunctuation,
                                 SentenceEndingPeriodTest periodTest = &dravel::isSentenceEndingPeriod);

// True when the text, past any closing quotes and brackets, ends in a CJK
// comma, a sentence terminator or a sentence-ending full stop.
bool endsAtPhraseBoundary(std::string_view phrase,
                          SentenceEndingPeriodTest periodTest = &dravel::isSentenceEndingPeriod);

// The chunk followed by the spaces and tabs that follow it in the remaining
// text, when the chunk ends in a letter or number outside the unspaced
// scripts. `remaining` begins with `chunk`.
std::string wordJoinTail(std::string_view chunk, std::string_view remaining);

// The chunk without its leading spaces and tabs when the text before the
// caret already ends in one.
std::string_view finalChunkText(std::string_view chunk, std::string_view precedingText);

// Words (white-space separated pieces holding a letter, mark or number).
long wordCount(std::string_view text);

// True when the character's first scalar lies in a script written without
// spaces (Thai, Lao, Myanmar, Hangul, Khmer, kana, CJK ideographs).
bool firstScalarIsInRange(std::string_view character);

}  // namespace dravel::SuggestionSessionReconciler

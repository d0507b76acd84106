#pragma once

// What each spelling dictionary language carries besides its code: its
// names, the language given to the language recogniser and the name of its
// frequency dictionary resource.

#include "Dravel/settings/SpellingDictionaryLanguage.h"

#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// The languages of the known stored codes (trimmed, lower-cased, once each),
// in the fixed order; unknown codes are skipped.
std::vector<SpellingDictionaryLanguage> spellingDictionaryLanguages(const std::vector<std::string>& codes);

// "English", "German", ... (for log lines).
std::string_view englishName(SpellingDictionaryLanguage language);
// "English", "Deutsch (German)", ... (shown to the user).
std::string_view pickerLabel(SpellingDictionaryLanguage language);
// The language given to the language recogniser ("en", ...; Macedonian as
// Bulgarian, "bg").
std::string_view recognizerLanguage(SpellingDictionaryLanguage language);
// The frequency dictionary's resource name, without its ".txt" extension.
std::string_view dictionaryResourceName(SpellingDictionaryLanguage language);

}  // namespace dravel

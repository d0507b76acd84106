#pragma once

// Where the corrector's frequency dictionaries come from: the application's
// resource folder, and, for a language whose frequency list is not
// installed, the word list of the system spell checker's dictionary (every
// word with the count 1, since those lists carry no frequencies).

#include "Dravel/writing/SymSpellCorrector.h"
#include "Platform/spell/SpellChecker.h"

#include <filesystem>

namespace dravel {

// Finds "<resource name>.txt" in the folder, then in its "SpellingDictionaries"
// subfolder, then in "Resources/SpellingDictionaries".
std::optional<std::filesystem::path> dictionaryResourcePath(SpellingDictionaryLanguage language,
                                                            const std::filesystem::path& resourceFolder);
SymSpellCorrector::ResourceLoader resourceDictionaryLoader(std::filesystem::path resourceFolder);

// "stem 1" lines of the language's spell-checker dictionary; none when the
// language has no dictionary. The checker must outlive the loader.
SymSpellCorrector::ResourceLoader spellCheckerWordListLoader(const platform::SpellChecker& spellChecker);

// The first loader that has text.
SymSpellCorrector::ResourceLoader firstAvailableLoader(std::vector<SymSpellCorrector::ResourceLoader> loaders);

}  // namespace dravel

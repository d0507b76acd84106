#include "Dravel/writing/SpellingDictionaryResources.h"

#include "Dravel/writing/SpellingDictionaryLanguageInfo.h"
#include "Platform/foundation/Folders.h"

namespace dravel {

std::optional<std::filesystem::path> dictionaryResourcePath(SpellingDictionaryLanguage language,
                                                            const std::filesystem::path& resourceFolder) {
    std::string fileName = std::string(dictionaryResourceName(language)) + ".txt";
    for (const auto& folder : {resourceFolder, resourceFolder / "SpellingDictionaries",
                               resourceFolder / "Resources" / "SpellingDictionaries"}) {
        std::error_code error;
        auto candidate = folder / fileName;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return std::nullopt;
}

SymSpellCorrector::ResourceLoader resourceDictionaryLoader(std::filesystem::path resourceFolder) {
    return [folder = std::move(resourceFolder)](SpellingDictionaryLanguage language,
                                                const platform::CancellationToken&) -> std::optional<std::string> {
        // One read of a file of a few megabytes: short enough to finish.
        auto path = dictionaryResourcePath(language, folder);
        if (!path) return std::nullopt;
        auto contents = platform::readFile(*path);
        if (!contents) return std::nullopt;
        if (contents->starts_with("\xEF\xBB\xBF")) contents->erase(0, 3);  // a byte-order mark
        return std::move(*contents);
    };
}

SymSpellCorrector::ResourceLoader spellCheckerWordListLoader(const platform::SpellChecker& spellChecker) {
    return [&spellChecker](SpellingDictionaryLanguage language,
                           const platform::CancellationToken&) -> std::optional<std::string> {
        // One read of the word list, as short as the resource's.
        auto stems = spellChecker.dictionaryStems(code(language));
        if (stems.empty()) return std::nullopt;
        std::string text;
        for (const auto& stem : stems) {
            text += stem;
            text += " 1\n";
        }
        return text;
    };
}

SymSpellCorrector::ResourceLoader firstAvailableLoader(std::vector<SymSpellCorrector::ResourceLoader> loaders) {
    return [loaders = std::move(loaders)](SpellingDictionaryLanguage language,
                                          const platform::CancellationToken& cancellation) -> std::optional<std::string> {
        for (const auto& loader : loaders) {
            if (cancellation.isCancelled()) return std::nullopt;
            if (loader)
                if (auto text = loader(language, cancellation)) return text;
        }
        return std::nullopt;
    };
}

}  // namespace dravel

#include "Platform/linux/HunspellSpellChecker.h"

#include "Platform/foundation/Text.h"

#include <hunspell/hunspell.hxx>
#include <unicode/ucnv.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace dravel::platform {

namespace {

bool sameEncoding(std::string_view a, std::string_view b) {
    auto norm = [](std::string_view s) {
        std::string out;
        for (char c : s)
            if (c != '-' && c != '_') out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        return out;
    };
    return norm(a) == norm(b);
}

// Converts between UTF-8 and a dictionary's own encoding; an empty result
// when the text cannot be represented.
std::string convert(std::string_view text, const char* to, const char* from) {
    if (text.empty()) return {};
    UErrorCode status = U_ZERO_ERROR;
    std::string out(text.size() * 4 + 8, '\0');
    int32_t written = ucnv_convert(to, from, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                   static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(written));
    return out;
}

constexpr std::pair<std::string_view, std::string_view> kMainDictionaries[] = {
    {"en", "en_US"}, {"de", "de_DE"}, {"fr", "fr_FR"}, {"es", "es_ES"}, {"it", "it_IT"},
    {"ru", "ru_RU"}, {"tr", "tr_TR"}, {"he", "he_IL"}, {"mk", "mk_MK"}, {"pt", "pt_PT"},
};

}  // namespace

struct HunspellSpellChecker::Dictionary {
    std::mutex mutex;  // hunspell is not thread-safe
    std::unique_ptr<Hunspell> hunspell;
    std::string encoding;
    bool utf8 = true;

    std::string toDictionary(std::string_view utf8Text) const {
        return utf8 ? std::string(utf8Text) : convert(utf8Text, encoding.c_str(), "UTF-8");
    }
    std::string fromDictionary(std::string_view text) const {
        return utf8 ? std::string(text) : convert(text, "UTF-8", encoding.c_str());
    }
};

HunspellSpellChecker::HunspellSpellChecker(std::filesystem::path dictionaryFolder, std::string automaticLanguage)
    : folder_(std::move(dictionaryFolder)), automaticLanguage_(std::move(automaticLanguage)) {}

HunspellSpellChecker::~HunspellSpellChecker() = default;

std::int64_t HunspellSpellChecker::uniqueSpellDocumentTag() { return nextTag_.fetch_add(1); }

std::vector<std::string> HunspellSpellChecker::availableLanguages() const {
    std::set<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        const auto& path = entry.path();
        if (path.extension() != ".dic") continue;
        auto aff = path;
        aff.replace_extension(".aff");
        if (std::filesystem::exists(aff, error)) found.insert(path.stem().string());
    }
    return {found.begin(), found.end()};
}

std::optional<std::string> HunspellSpellChecker::resolveDictionary(std::string_view language) const {
    std::string name(language);
    std::replace(name.begin(), name.end(), '-', '_');
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return std::nullopt;
    auto available = availableLanguages();
    auto has = [&](std::string_view id) { return std::binary_search(available.begin(), available.end(), id); };
    if (has(name)) return name;
    std::string base = name.substr(0, name.find('_'));
    for (auto [code, main] : kMainDictionaries)
        if (code == base && has(main)) return std::string(main);
    if (has(base)) return base;
    for (const auto& id : available)
        if (id.size() > base.size() && id.starts_with(base) && id[base.size()] == '_') return id;
    return std::nullopt;
}

std::optional<std::filesystem::path> HunspellSpellChecker::wordListPath(std::string_view language) const {
    auto id = resolveDictionary(language);
    if (!id) return std::nullopt;
    return folder_ / (*id + ".dic");
}

HunspellSpellChecker::Dictionary* HunspellSpellChecker::dictionary(const std::optional<std::string>& language) {
    std::string requested = language && !language->empty() ? *language : automaticLanguage_;
    std::lock_guard lock(mutex_);
    if (auto it = dictionaries_.find(requested); it != dictionaries_.end()) return it->second.get();
    std::unique_ptr<Dictionary> loaded;
    if (auto id = resolveDictionary(requested)) {
        auto aff = (folder_ / (*id + ".aff")).string();
        auto dic = (folder_ / (*id + ".dic")).string();
        loaded = std::make_unique<Dictionary>();
        loaded->hunspell = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
        loaded->encoding = loaded->hunspell->get_dict_encoding();
        loaded->utf8 = loaded->encoding.empty() || sameEncoding(loaded->encoding, "UTF-8");
    }
    // A language without a dictionary is remembered as such too.
    auto* result = loaded.get();
    dictionaries_.emplace(requested, std::move(loaded));
    return result;
}

std::optional<TextRange> HunspellSpellChecker::checkSpelling(std::string_view text, std::size_t startingAt,
                                                             const std::optional<std::string>& language,
                                                             std::int64_t) {
    auto* dict = dictionary(language);
    if (!dict || text.empty()) return std::nullopt;
    std::size_t startByte = text::byteOffsetForUTF16Offset(text, startingAt);
    for (const auto& range : text::wordRanges(text)) {
        if (range.begin < startByte) continue;
        std::string_view word = range.of(text);
        if (text::allScalars(word, text::CharacterSet::decimalDigits)) continue;
        std::string encoded = dict->toDictionary(word);
        bool correct = false;
        if (!encoded.empty()) {
            std::lock_guard lock(dict->mutex);
            correct = dict->hunspell->spell(encoded);
        }
        if (!correct) return text::utf16RangeForByteRange(text, range);
    }
    return std::nullopt;
}

std::vector<std::string> HunspellSpellChecker::guesses(std::string_view text, TextRange range,
                                                       const std::optional<std::string>& language, std::int64_t) {
    auto* dict = dictionary(language);
    if (!dict) return {};
    std::string_view word = text::substringUTF16(text, range);
    if (word.empty()) return {};
    std::string encoded = dict->toDictionary(word);
    if (encoded.empty()) return {};
    std::vector<std::string> raw;
    {
        std::lock_guard lock(dict->mutex);
        raw = dict->hunspell->suggest(encoded);
    }
    std::vector<std::string> result;
    result.reserve(raw.size());
    for (const auto& guess : raw) {
        auto decoded = dict->fromDictionary(guess);
        if (!decoded.empty()) result.push_back(std::move(decoded));
    }
    return result;
}

std::vector<std::string> HunspellSpellChecker::dictionaryStems(std::string_view language) const {
    auto path = wordListPath(language);
    if (!path) return {};
    std::ifstream in(*path, std::ios::binary);
    if (!in) return {};
    auto aff = *path;
    aff.replace_extension(".aff");
    std::string encoding = "UTF-8";
    {
        std::ifstream affIn(aff);
        std::string line;
        while (std::getline(affIn, line))
            if (line.starts_with("SET ")) {
                encoding = std::string(text::trimmingWhitespace(std::string_view(line).substr(4)));
                break;
            }
    }
    bool utf8 = sameEncoding(encoding, "UTF-8");
    std::vector<std::string> stems;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first) {  // the word count
            first = false;
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The stem ends at an unescaped "/" (its flags) or at white space
        // (morphological fields).
        std::string stem;
        for (std::size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            if (c == '\\' && i + 1 < line.size() && line[i + 1] == '/') {
                stem.push_back('/');
                ++i;
                continue;
            }
            if (c == '/' || c == ' ' || c == '\t') break;
            stem.push_back(c);
        }
        if (stem.empty()) continue;
        if (!utf8) stem = convert(stem, "UTF-8", encoding.c_str());
        if (!stem.empty()) stems.push_back(std::move(stem));
    }
    return stems;
}

}  // namespace dravel::platform

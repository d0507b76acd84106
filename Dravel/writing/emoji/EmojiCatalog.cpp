#include "Dravel/writing/emoji/EmojiCatalog.h"

#include "Platform/foundation/Folders.h"
#include "Platform/foundation/Text.h"

#include <nlohmann/json.hpp>

namespace dravel {

namespace text = platform::text;

EmojiCatalog::EmojiCatalog(std::vector<EmojiEntry> entries) {
    indexed_.reserve(entries.size());
    for (auto& entry : entries) {
        IndexedEntry indexed;
        for (const auto& alias : entry.aliases) indexed.lowerAliases.push_back(text::lowercased(alias));
        for (const auto& keyword : entry.keywords) indexed.lowerKeywords.push_back(text::lowercased(keyword));
        indexed.lowerName = text::lowercased(entry.name);
        indexed.entry = std::move(entry);
        indexed_.push_back(std::move(indexed));
    }
    for (std::size_t index = 0; index < indexed_.size(); ++index)
        for (const auto& alias : indexed_[index].lowerAliases) aliasIndex_.try_emplace(alias, index);
}

const EmojiEntry* EmojiCatalog::entryForAlias(std::string_view lowerAlias) const {
    auto it = aliasIndex_.find(std::string(lowerAlias));
    return it == aliasIndex_.end() ? nullptr : &indexed_[it->second].entry;
}

namespace {

std::vector<std::string> stringArray(const nlohmann::json& element, const char* key) {
    const auto& array = element.at(key);
    if (!array.is_array()) throw std::invalid_argument(std::string("\"") + key + "\" is not an array");
    std::vector<std::string> values;
    values.reserve(array.size());
    for (const auto& value : array) values.push_back(value.get<std::string>());
    return values;
}

}  // namespace

std::expected<std::vector<EmojiEntry>, std::string> EmojiCatalog::decode(std::string_view json) {
    try {
        auto document = nlohmann::json::parse(json);
        if (!document.is_array()) throw std::invalid_argument("the top-level value is not an array");
        std::vector<EmojiEntry> entries;
        entries.reserve(document.size());
        for (const auto& element : document) {
            if (!element.is_object()) throw std::invalid_argument("an element is not an object");
            entries.push_back(EmojiEntry{element.at("glyph").get<std::string>(), element.at("name").get<std::string>(),
                                         stringArray(element, "aliases"), stringArray(element, "keywords")});
        }
        return entries;
    } catch (const std::exception& failure) {
        return std::unexpected(std::string(failure.what()));
    }
}

EmojiCatalog EmojiCatalog::bundled(const std::filesystem::path& resourceFolder, const platform::Logger& logger) {
    std::optional<std::filesystem::path> found;
    if (!resourceFolder.empty()) {
        for (const auto& folder : {resourceFolder, resourceFolder / "Emoji", resourceFolder / "Resources" / "Emoji"}) {
            std::error_code error;
            if (std::filesystem::is_regular_file(folder / "emoji.json", error)) {
                found = folder / "emoji.json";
                break;
            }
        }
    }
    if (!found) {
        logger.error("Emoji catalog resource emoji.json not found in bundle");
        return EmojiCatalog();
    }
    auto contents = platform::readFile(*found);
    if (!contents) {
        logger.error("Emoji catalog failed to decode: " + contents.error().description());
        return EmojiCatalog();
    }
    auto entries = decode(*contents);
    if (!entries) {
        logger.error("Emoji catalog failed to decode: " + entries.error());
        return EmojiCatalog();
    }
    logger.info("Emoji catalog loaded " + std::to_string(entries->size()) + " entries");
    return EmojiCatalog(std::move(*entries));
}

}  // namespace dravel

#include "Platform/linux/JsonFileDefaults.h"

#include "Platform/foundation/Folders.h"
#include "Platform/foundation/Json.h"

#include <array>
#include <cerrno>
#include <system_error>

namespace dravel::platform {

namespace {

constexpr std::string_view kDataKey = "$data";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encodeBase64(const nlohmann::json::binary_t& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    if (std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t n = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) n |= std::uint32_t{bytes[i + 1]} << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Strict padded base64; nothing on any other input.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::array<int, 256> table;
    table.fill(-1);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int pad = 0;
        std::uint32_t n = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            if (c == '=' && i + 4 == text.size() && j >= 2) {
                ++pad;
                n <<= 6;
                continue;
            }
            if (pad > 0) return std::nullopt;
            int v = table[static_cast<unsigned char>(c)];
            if (v < 0) return std::nullopt;
            n = (n << 6) | static_cast<std::uint32_t>(v);
        }
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

}  // namespace

std::string DefaultsFileError::description() const {
    std::string where = path.string();
    switch (kind) {
    case Kind::unreadable: return "The settings file " + where + " could not be read: " + detail;
    case Kind::corrupt: return "The settings file " + where + " is damaged: " + detail;
    case Kind::moveAside: return "The damaged settings file " + where + " could not be moved aside: " + detail;
    case Kind::untrustedFolder: return "The settings file " + where + " was not read: " + detail;
    case Kind::write: return "The settings file " + where + " could not be saved: " + detail;
    }
    return detail;
}

JsonFileDefaults::JsonFileDefaults(std::filesystem::path path, std::filesystem::path ownFolder)
    : path_(std::move(path)), ownFolder_(std::move(ownFolder)), logger_("com.dravel.defaults") {
    load();
}

std::filesystem::path JsonFileDefaults::pathForDomain(const std::filesystem::path& applicationSupport,
                                                      std::string_view domain) {
    return applicationSupport / "Preferences" / (std::string(domain) + ".json");
}

nlohmann::json JsonFileDefaults::encodeForFile(const DefaultsValue& value) {
    if (value.is_binary()) return nlohmann::json{{std::string(kDataKey), encodeBase64(value.get_binary())}};
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, element] : value.items()) {
            out[key.starts_with('$') ? "$" + key : key] = encodeForFile(element);
        }
        return out;
    }
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& element : value) out.push_back(encodeForFile(element));
        return out;
    }
    return value;
}

DefaultsValue JsonFileDefaults::decodeFromFile(const nlohmann::json& value) {
    if (value.is_object()) {
        if (value.size() == 1) {
            auto it = value.find(kDataKey);
            if (it != value.end() && it->is_string()) {
                if (auto bytes = decodeBase64(it->get_ref<const std::string&>())) {
                    return DefaultsValue::binary(std::move(*bytes));
                }
            }
        }
        DefaultsValue out = DefaultsValue::object();
        for (const auto& [key, element] : value.items()) {
            out[key.starts_with("$$") ? key.substr(1) : key] = decodeFromFile(element);
        }
        return out;
    }
    if (value.is_array()) {
        DefaultsValue out = DefaultsValue::array();
        for (const auto& element : value) out.push_back(decodeFromFile(element));
        return out;
    }
    return value;
}

void JsonFileDefaults::load() {
    // Settings under a folder that another user can change may have been
    // put there by them: nothing there is read, or written.
    if (auto trusted = checkOwnerOnlyDirectory(path_.parent_path(), ownFolder_);
        !trusted && trusted.error().kind == FileError::Kind::untrustedDirectory) {
        loadError_ = DefaultsFileError{DefaultsFileError::Kind::untrustedFolder, path_, trusted.error().description()};
        logger_.error(loadError_->description() + " Dravel starts with default settings.");
        return;
    }
    auto contents = readRegularFile(path_, kMaxFileBytes, LinkPolicy::follow);
    if (!contents) {
        const FileError& failure = contents.error();
        if (failure.kind == FileError::Kind::open && (failure.errorNumber == ENOENT || failure.errorNumber == ENOTDIR))
            return;  // a new domain
        if (failure.kind == FileError::Kind::tooLarge) {
            moveAside({DefaultsFileError::Kind::corrupt, path_,
                       "it is larger than " + std::to_string(kMaxFileBytes / (1024 * 1024)) + " MB"});
            return;
        }
        moveAside({DefaultsFileError::Kind::unreadable, path_, failure.description()});
        return;
    }
    const JsonLimits limits{.maxDepth = kMaxDepth, .maxBytes = kMaxFileBytes};
    auto decoded = parseJson(*contents, limits);
    if (!decoded) {
        const char* why = decoded.error().kind == JsonError::Kind::tooDeep    ? "its values are nested too deeply"
                          : decoded.error().kind == JsonError::Kind::tooLarge ? "it is too large"
                                                                              : "not valid JSON";
        moveAside({DefaultsFileError::Kind::corrupt, path_, why});
        // A file damaged part of the way through keeps the settings before
        // the damage; the file as it was stays aside.
        if (decoded.error().kind == JsonError::Kind::syntax)
            if (auto salvaged = salvageObjectMembers(*contents, limits); salvaged && !salvaged->empty()) {
                keptSettings_ = salvaged->size();
                logger_.notice("Kept the settings read before the damage", {{"count", std::to_string(keptSettings_)}});
                takeValues(*salvaged);
            }
        return;
    }
    const nlohmann::json& parsed = *decoded;
    if (!parsed.is_object()) {
        moveAside({DefaultsFileError::Kind::corrupt, path_, "not a JSON object"});
        return;
    }
    takeValues(parsed);
}

void JsonFileDefaults::takeValues(const nlohmann::json& file) {
    Values values;
    for (const auto& [key, element] : file.items()) {
        if (element.is_null()) continue;
        values.insert_or_assign(key.starts_with("$$") ? key.substr(1) : key, decodeFromFile(element));
    }
    replaceValues(std::move(values));
}

void JsonFileDefaults::moveAside(DefaultsFileError error) {
    logger_.error(error.description());
    loadError_ = error;
    std::filesystem::path target = path_;
    target += ".corrupt";
    std::error_code ec;
    for (int n = 1; std::filesystem::exists(target, ec) && n < 1000; ++n) {
        target = path_;
        target += ".corrupt." + std::to_string(n);
    }
    if (std::filesystem::exists(target, ec)) {
        ec = std::make_error_code(std::errc::file_exists);
    } else {
        std::filesystem::rename(path_, target, ec);
    }
    if (ec) {
        DefaultsFileError failure{DefaultsFileError::Kind::moveAside, path_, ec.message()};
        logger_.error(failure.description() + "; changes are kept in memory only");
        loadError_ = failure;
        persisting_ = false;
        return;
    }
    movedAside_ = target;
    logger_.notice("Moved the damaged settings file aside", {{"path", target.string()}});
}

JsonFileDefaults::~JsonFileDefaults() {
    {
        std::lock_guard lock(writerMutex_);
        stopping_ = true;
    }
    writerWake_.notify_all();
    if (writer_.joinable()) writer_.join();
}

// Called with the store's lock held: only tells the writer.
void JsonFileDefaults::valuesChanged(const Values&) {
    if (!persisting_) return;
    {
        std::lock_guard lock(writerMutex_);
        ++changesMade_;
        if (!writer_.joinable()) writer_ = std::thread([this] { writeChanges(); });
    }
    writerWake_.notify_all();
}

void JsonFileDefaults::writeChanges() {
    std::unique_lock lock(writerMutex_);
    for (;;) {
        writerWake_.wait(lock, [&] { return stopping_ || changesWritten_ < changesMade_; });
        if (changesWritten_ == changesMade_) return;  // stopping, nothing pending
        const std::uint64_t made = changesMade_;
        lock.unlock();
        // The values as they are now: every change counted so far, and
        // perhaps some made since (written again with their own count).
        write(snapshot());
        lock.lock();
        changesWritten_ = made;
        writerWake_.notify_all();
    }
}

void JsonFileDefaults::flush() const {
    std::unique_lock lock(writerMutex_);
    writerWake_.wait(lock, [&] { return changesWritten_ >= changesMade_; });
}

void JsonFileDefaults::write(const Values& values) {
    nlohmann::json file = nlohmann::json::object();
    for (const auto& [key, value] : values) {
        file[key.starts_with('$') ? "$" + key : key] = encodeForFile(value);
    }
    std::string text = file.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    text.push_back('\n');

    std::optional<DefaultsFileError> failure;
    // Nothing goes where it could not be read back.
    if (auto trusted = checkOwnerOnlyDirectory(path_.parent_path(), ownFolder_);
        !trusted && trusted.error().kind == FileError::Kind::untrustedDirectory) {
        failure = DefaultsFileError{DefaultsFileError::Kind::write, path_, trusted.error().description()};
    } else if (auto made = createOwnerOnlyDirectory(path_.parent_path(), ownFolder_); !made) {
        failure = DefaultsFileError{DefaultsFileError::Kind::write, path_, made.error().description()};
    } else if (auto written = writeFileAtomicallyOwnerOnly(path_, text); !written) {
        failure = DefaultsFileError{DefaultsFileError::Kind::write, path_, written.error().description()};
    }
    if (failure) logger_.error(failure->description());
    std::lock_guard lock(writeErrorMutex_);
    lastWriteError_ = std::move(failure);
    ++fileWrites_;
}

std::size_t JsonFileDefaults::fileWrites() const {
    flush();
    std::lock_guard lock(writeErrorMutex_);
    return fileWrites_;
}

std::optional<std::string> JsonFileDefaults::loadStatus() const {
    if (!loadError_) return std::nullopt;
    std::string what = loadError_->description();
    if (what.ends_with('.')) what.pop_back();  // a reason that is a sentence of its own
    if (loadError_->kind == DefaultsFileError::Kind::untrustedFolder)
        return what + ". Dravel started with default settings, and keeps changes only until it quits while that "
                      "folder stays open to others.";
    const std::string start =
        keptSettings_ > 0 ? "Dravel kept the " + std::to_string(keptSettings_) +
                                " settings read before the damage and started the others from their defaults."
                          : "Dravel started with default settings.";
    if (movedAside_) return what + ". It was moved to " + movedAside_->string() + "; " + start;
    if (keptSettings_ > 0) return what + ". " + start + " Settings changes are kept only until Dravel quits.";
    return what + "; settings changes are kept only until Dravel quits.";
}

std::optional<DefaultsFileError> JsonFileDefaults::lastWriteError() const {
    flush();
    std::lock_guard lock(writeErrorMutex_);
    return lastWriteError_;
}

}  // namespace dravel::platform

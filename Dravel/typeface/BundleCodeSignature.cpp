#include "Dravel/typeface/BundleCodeSignature.h"

#include <fstream>
#include <map>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Platform/crypto/Crypto.h"
#include "Platform/foundation/Regex.h"

namespace dravel {

namespace fs = std::filesystem;

namespace {

struct Requirement {
    std::string identifier;
    std::string team;
};

std::optional<Requirement> compile(std::string_view text) {
    // The whole text, from its first byte (\A) to its last (\z).
    static const auto form = platform::Regex::compile(
        R"re(\Aidentifier "([^"]+)" and anchor apple generic and \(certificate leaf\[field\.1\.2\.840\.113635\.100\.6\.1\.9\] or certificate leaf\[subject\.OU\] = "([^"]+)"\)\z)re");
    if (!form) return std::nullopt;
    const auto match = form->firstMatch(text);
    if (!match) return std::nullopt;
    return Requirement{std::string(match->groupText(text, 1)), std::string(match->groupText(text, 2))};
}

// Every regular file of the bundle but the seal, by path relative to it.
std::optional<std::map<std::string, fs::path>> bundleFiles(const fs::path& bundle) {
    std::map<std::string, fs::path> files;
    std::error_code error;
    fs::recursive_directory_iterator it(bundle, fs::directory_options::none, error);
    if (error) return std::nullopt;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) return std::nullopt;
        if (it->is_symlink(error)) return std::nullopt;  // a seal never covers links
        if (!it->is_regular_file(error)) continue;
        const std::string relative = it->path().lexically_relative(bundle).generic_string();
        if (relative == SealedBundleSignature::sealPath) continue;
        files.emplace(relative, it->path());
    }
    return files;
}

}  // namespace

std::string designatedRequirement(std::string_view bundleIdentifier, std::string_view teamIdentifier) {
    std::string text = "identifier ";
    text += '"';
    text += bundleIdentifier;
    text += '"';
    text += " and anchor apple generic and ";
    text += "(certificate leaf[field.1.2.840.113635.100.6.1.9] ";
    text += "or certificate leaf[subject.OU] = ";
    text += '"';
    text += teamIdentifier;
    text += '"';
    text += ")";
    return text;
}

bool SealedBundleSignature::satisfies(const fs::path& bundle, std::string_view requirementText) const {
    const auto requirement = compile(requirementText);
    if (!requirement) return false;
    std::ifstream in(bundle / sealPath, std::ios::binary);
    if (!in) return false;
    const nlohmann::json seal = nlohmann::json::parse(in, nullptr, false);
    if (seal.is_discarded() || !seal.is_object()) return false;
    const auto identifier = seal.find("identifier");
    const auto team = seal.find("teamIdentifier");
    const auto sealed = seal.find("files");
    if (identifier == seal.end() || !identifier->is_string() || team == seal.end() || !team->is_string() ||
        sealed == seal.end() || !sealed->is_object()) {
        return false;
    }
    if (identifier->get<std::string>() != requirement->identifier || team->get<std::string>() != requirement->team) {
        return false;
    }
    const auto present = bundleFiles(bundle);
    if (!present || present->size() != sealed->size()) return false;  // a file added or removed
    for (const auto& [relative, path] : *present) {
        const auto entry = sealed->find(relative);
        if (entry == sealed->end() || !entry->is_string()) return false;
        const auto digest = platform::SHA256::hashFile(path);
        if (!digest || platform::hexString(*digest) != entry->get<std::string>()) return false;
    }
    return true;
}

bool SealedBundleSignature::seal(const fs::path& bundle, std::string_view identifier, std::string_view teamIdentifier) {
    const auto present = bundleFiles(bundle);
    if (!present) return false;
    nlohmann::json files = nlohmann::json::object();
    for (const auto& [relative, path] : *present) {
        const auto digest = platform::SHA256::hashFile(path);
        if (!digest) return false;
        files[relative] = platform::hexString(*digest);
    }
    const nlohmann::json seal{{"identifier", identifier}, {"teamIdentifier", teamIdentifier}, {"files", files}};
    std::error_code error;
    fs::create_directories((bundle / sealPath).parent_path(), error);
    if (error) return false;
    std::ofstream out(bundle / sealPath, std::ios::binary | std::ios::trunc);
    out << seal.dump(2);
    return static_cast<bool>(out);
}

}  // namespace dravel

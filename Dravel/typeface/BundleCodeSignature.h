#pragma once

// Code signatures of application bundles, as host font scanning checks
// them. A bundle is sealed by a manifest at
// "Contents/_CodeSignature/Seal.json": the signing identifier, the maker's
// team identifier and the SHA-256 digest of every file in the bundle. A
// bundle satisfies a designated requirement when the requirement names the
// seal's identifier and team, every sealed file is unchanged and no
// unsealed file has been added to its resources.

#include <filesystem>
#include <string>
#include <string_view>

namespace dravel {

class CodeSignatureChecking {
public:
    virtual ~CodeSignatureChecking() = default;
    // True only when the bundle is sealed, intact (its resources included)
    // and satisfies the requirement text.
    virtual bool satisfies(const std::filesystem::path& bundle, std::string_view requirement) const = 0;
};

// The requirement text for a bundle identifier and a maker's team.
std::string designatedRequirement(std::string_view bundleIdentifier, std::string_view teamIdentifier);

class SealedBundleSignature final : public CodeSignatureChecking {
public:
    static constexpr std::string_view sealPath = "Contents/_CodeSignature/Seal.json";

    bool satisfies(const std::filesystem::path& bundle, std::string_view requirement) const override;

    // Writes a seal over the bundle's current files (the signer's side).
    static bool seal(const std::filesystem::path& bundle, std::string_view identifier, std::string_view teamIdentifier);
};

}  // namespace dravel

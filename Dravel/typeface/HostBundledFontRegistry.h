#pragma once

// Fonts that trusted host applications carry inside their own bundle: for a
// host listed in the trust table whose bundle passes the code-signature
// check, scans the bundle's resources for font files, makes their faces
// usable in this process and lists the PostScript names of the text faces
// among them, so the typeface resolver can offer them as candidates.
//
// Main thread only. The first request for a host starts one background
// scan and answers empty; later requests answer the scan's result. The
// result of a scan (names, or untrusted) is kept for the registry's life.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "Dravel/typeface/BundleCodeSignature.h"
#include "Platform/fonts/FontDescriptor.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"

namespace dravel {

class HostBundledFontRegistry {
public:
    struct Scanned {
        std::vector<std::string> names;
        friend bool operator==(const Scanned&, const Scanned&) = default;
    };
    struct Scanning {
        friend bool operator==(const Scanning&, const Scanning&) = default;
    };
    struct Untrusted {
        friend bool operator==(const Untrusted&, const Untrusted&) = default;
    };
    using Scan = std::variant<Scanned, Scanning, Untrusted>;

    static constexpr std::size_t maximumFontFiles = 40;
    static constexpr int maximumDepth = 4;

    // The bundle folder of the first running application with exactly this
    // bundle identifier; nothing when none runs or it has no bundle.
    using BundleLocator = std::function<std::optional<std::filesystem::path>(const std::string&)>;

    // `logger` is the "com.dravel.suggestion" logger.
    HostBundledFontRegistry(platform::RunLoop& runLoop, const platform::Logger& logger, BundleLocator bundleLocator,
                            std::shared_ptr<const CodeSignatureChecking> signatures);
    ~HostBundledFontRegistry();
    HostBundledFontRegistry(const HostBundledFontRegistry&) = delete;
    HostBundledFontRegistry& operator=(const HostBundledFontRegistry&) = delete;

    std::vector<std::string> candidateFontNames(const std::optional<std::string>& bundleIdentifier);
    const std::unordered_map<std::string, Scan>& scans() const { return scans_; }

    static const std::map<std::string, std::string, std::less<>>& trustedTeamIdentifiers();
    static const std::set<std::string, std::less<>>& fontFileExtensions();

    static bool isTrusted(const std::filesystem::path& bundle, const std::string& bundleIdentifier,
                          const CodeSignatureChecking& signatures);
    static std::vector<std::filesystem::path> fontFiles(const std::filesystem::path& folder);
    static std::vector<std::string> scanFontNames(const std::filesystem::path& folder);
    static bool isTextFace(const platform::FontDescriptor& descriptor);

private:
    platform::RunLoop& runLoop_;
    const platform::Logger& logger_;
    BundleLocator bundleLocator_;
    std::shared_ptr<const CodeSignatureChecking> signatures_;
    std::unordered_map<std::string, Scan> scans_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel

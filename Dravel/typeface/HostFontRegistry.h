#pragma once

// Makes a face that an office-suite host reports, but that is installed
// only inside the host's own bundle, available to this process by name:
// indexes the bundle's font folders once (after the code-signature check
// against the suite maker's team), finds the file holding the face and
// registers it for this process only.
//
// All work runs on the registry's own serial executor, never on the main
// thread; `ensureFontAvailable` hands its answer to the completion on the
// main run loop. One registry for the process.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Dravel/typeface/BundleCodeSignature.h"
#include "Platform/fonts/FontDescriptor.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Executor.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/OnceCallback.h"
#include "Platform/runloop/RunLoop.h"

namespace dravel {

class HostFontRegistry {
public:
    static constexpr std::string_view teamIdentifier = "UBF8T346G9";

    struct Indexed {
        std::map<std::string, std::filesystem::path> postScript;  // lower-cased name -> file
        std::map<std::string, std::filesystem::path> family;      // lower-cased family -> file
        friend bool operator==(const Indexed&, const Indexed&) = default;
    };
    struct Untrusted {
        friend bool operator==(const Untrusted&, const Untrusted&) = default;
    };
    struct NoFonts {
        friend bool operator==(const NoFonts&, const NoFonts&) = default;
    };
    using BundleState = std::variant<Indexed, Untrusted, NoFonts>;

    struct FontFace {
        std::string postScriptName;
        std::optional<std::string> familyName;
        bool isItalic = false;
        double weight = 0;
        double width = 0;
        friend bool operator==(const FontFace&, const FontFace&) = default;
        static std::optional<FontFace> from(const platform::FontDescriptor& descriptor);
        // True when `candidate` is closer to the regular style than `current`.
        static bool isPreferred(const FontFace& candidate, const FontFace& current);
    };

    static const std::set<std::string, std::less<>>& supportedBundleIdentifiers();
    static const std::set<std::string, std::less<>>& fontFileExtensions();
    static const std::vector<std::string>& fontFolders();

    // `logger` is the "com.dravel.focus" logger.
    HostFontRegistry(platform::RunLoop& mainRunLoop, const platform::Logger& logger,
                     std::shared_ptr<const CodeSignatureChecking> signatures);
    ~HostFontRegistry();
    HostFontRegistry(const HostFontRegistry&) = delete;
    HostFontRegistry& operator=(const HostFontRegistry&) = delete;

    // Answers on the main run loop whether a font of this name opens after
    // the call.
    void ensureFontAvailable(std::string name, std::string bundleIdentifier, std::filesystem::path bundle,
                             platform::OnceCallback<void(bool)> completion);
    // The same, synchronously, on the calling thread (the executor's body).
    bool ensureFontAvailableNow(const std::string& name, const std::string& bundleIdentifier,
                                const std::filesystem::path& bundle);
    // Blocks until the queued work is done (tests, shutdown).
    void waitUntilIdle() { executor_.waitUntilIdle(); }

    static BundleState indexFonts(const std::filesystem::path& bundle);
    static std::vector<std::filesystem::path> fontFiles(const std::filesystem::path& folder);

private:
    BundleState bundleState(const std::filesystem::path& bundle, const std::string& bundleIdentifier);

    platform::RunLoop& mainRunLoop_;
    const platform::Logger& logger_;
    std::shared_ptr<const CodeSignatureChecking> signatures_;
    std::map<std::filesystem::path, BundleState> bundles_;       // executor only
    std::set<std::filesystem::path> registeredFiles_;            // executor only
    platform::Lifetime lifetime_;
    platform::ThreadPoolExecutor executor_{1};                   // last: joins first
};

}  // namespace dravel

#pragma once

// Answers the overlay's questions about the host field's text: the font
// and size to draw the ghost text in, the host's line pitch, the host's
// point size for the popup card and the size multiplier in force. Starts
// from the ghost font resolver's answer and improves it with what it has
// learnt about the field: typeface evidence from the host's text samples,
// the calibrator's pixel-matched typeface, caret-advance fits, faces
// remembered per host and the page-zoom steps of Chromium and Electron
// hosts. Asks once per host and face for a face an office host carries to
// be registered.
//
// Everything learnt per field lives as long as the resolver; only the face
// memory is written to user defaults. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "Dravel/base/RecentKeys.h"
#include "Dravel/focus/FocusGeometryRecords.h"
#include "Dravel/typeface/BundleCodeSignature.h"
#include "Dravel/typeface/GhostFontResolver.h"
#include "Dravel/typeface/HostAdvanceFit.h"
#include "Dravel/typeface/HostBaselineCalibrator.h"
#include "Dravel/typeface/HostBundledFontRegistry.h"
#include "Dravel/typeface/HostFaceMemory.h"
#include "Dravel/typeface/HostFontRegistry.h"
#include "Dravel/typeface/HostZoomLadder.h"
#include "Dravel/typeface/TypefaceEvidence.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/fonts/Font.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"

namespace dravel {

class SuggestionSettingsModel;

class HostTypefaceResolver {
public:
    using Provenance = GhostFontResolver::Provenance;
    using Resolution = GhostFontResolver::Resolution;
    using HostRenderer = GhostBaselinePolicy::HostRenderer;
    using BundleLocator = std::function<std::optional<std::filesystem::path>(const std::string&)>;

    // The fields (focuses of a field) whose typeface evidence, advance fit
    // and named-face verdict are kept: the most recently resolved ones.
    static constexpr std::size_t kRememberedFields = 64;

    // What the resolver reads of one presentation's geometry. The style
    // and the metrics are borrowed for the call.
    struct FieldGeometry {
        platform::Rect caretRect;
        CaretGeometryQuality caretQuality = CaretGeometryQuality::exact;
        std::optional<std::string_view> bundleIdentifier;
        std::optional<std::string_view> focusedURLString;
        std::uint64_t focusedInputIdentityKey = 0;
        bool isWebContentField = false;
        const ResolvedFieldStyle* resolvedFieldStyle = nullptr;
        const HostTextMetrics* hostTextMetrics = nullptr;
    };

    // One fresh pixel measurement of the caret, with the request it
    // answered (the parts an advance capture reads).
    struct CaptureMeasurement {
        platform::Rect caretRect;
        platform::Rect lineRect;
        int lineIndex = 0;
    };
    struct CaptureRequest {
        std::uint64_t focusedInputIdentityKey = 0;
        platform::Rect runFrame;
        std::string_view paragraphTextBeforeCaret;
        std::optional<platform::Font> font;
        bool recordsAdvance = false;
        bool caretIsMidLine = false;
        double advanceFitMinimumSpan = 0;
        double advanceFitMaximumShrink = 0;
    };

    struct Dependencies {
        SuggestionSettingsModel& suggestionSettings;
        HostBaselineCalibrator* baselineCalibrator = nullptr;
        platform::UserDefaults* faceMemoryDefaults = nullptr;
        platform::RunLoop& runLoop;
        // The process's one registry of host-carried office fonts (none: no
        // registration requests).
        HostFontRegistry* hostFontRegistry = nullptr;
        // The bundle folder of a host: the frontmost application's when its
        // identifier matches, else the first running one's.
        BundleLocator hostBundleURL;
        // The bundle folder of the first running application of an identifier
        // (zoom ladder and carried-font scans).
        BundleLocator runningBundleLocator;
        std::shared_ptr<const CodeSignatureChecking> signatures;
    };

    explicit HostTypefaceResolver(Dependencies dependencies,
                                  platform::Logger logger = platform::Logger("com.dravel.suggestion"));
    ~HostTypefaceResolver();
    HostTypefaceResolver(const HostTypefaceResolver&) = delete;
    HostTypefaceResolver& operator=(const HostTypefaceResolver&) = delete;

    Resolution resolveFont(const FieldGeometry& geometry, HostRenderer renderer);
    double sizeMultiplier() const;
    std::optional<double> hostPointSize(const FieldGeometry& geometry) const;
    std::optional<double> linePitch(const FieldGeometry& geometry, double fontPointSize);

    Resolution applyingTypefaceEvidence(const Resolution& resolution, const FieldGeometry& geometry);
    void noteUnavailableNamedFace(Provenance provenance, const FieldGeometry& geometry);
    void recordAdvanceCapture(const CaptureMeasurement& measurement, const CaptureRequest& request);

    // Stages of the font choice, exposed for tests.
    Resolution applyingCalibratedFace(const Resolution& resolution, const FieldGeometry& geometry);
    Resolution applyingAdvanceFit(const Resolution& resolution, const FieldGeometry& geometry, bool& advanceApplied);
    Resolution applyingFaceMemory(const Resolution& resolution, bool advanceApplied, const FieldGeometry& geometry);
    void requestHostFontRegistration(const FieldGeometry& geometry);
    Resolution applyingSizeLimits(const Resolution& resolution) const;

    // Called on the main thread with the name of a host font that became
    // available; set by the overlay.
    std::function<void(const std::string&)> onHostFontRegistered;

    // Inspection.
    const std::unordered_map<std::uint64_t, TypefaceEvidence>& typefaceEvidence() const { return typefaceEvidence_; }
    const std::unordered_map<std::uint64_t, HostAdvanceFit>& hostAdvanceFits() const { return hostAdvanceFits_; }
    const std::unordered_set<std::uint64_t>& unavailableNamedFaceFields() const { return unavailableNamedFaceFields_; }
    const HostFaceMemory& hostFaceMemory() const { return hostFaceMemory_; }
    const std::set<std::string, std::less<>>& requestedHostFonts() const { return requestedHostFonts_; }
    HostBundledFontRegistry& hostBundledFonts() { return *hostBundledFonts_; }
    HostZoomLadderResolver& hostZoomLadders() { return hostZoomLadders_; }

private:
    struct WidthSample {
        std::string_view text;
        double width = 0;
    };
    std::optional<HostFaceMemory::Key> memoryKey(const FieldGeometry& geometry) const;
    std::optional<WidthSample> widthSample(const FieldGeometry& geometry) const;
    double rawMultiplier() const;
    Resolution scaledByRawMultiplier(Resolution resolution) const;
    void persistFaceMemory();
    // Makes a field with records the most recent one, dropping the records
    // of the field that then falls out of the last `kRememberedFields`.
    void rememberField(std::uint64_t key);
    void logAdoptedWidthSample(const TypefaceEvidence::Sample& sample, const platform::Font& font,
                               std::uint64_t identity) const;
    void logEvidence(const Resolution& incoming, const FieldGeometry& geometry, const TypefaceEvidence& evidence,
                     const TypefaceEvidence::Verdict& verdict) const;

    SuggestionSettingsModel& settings_;
    HostBaselineCalibrator* baselineCalibrator_;
    platform::RunLoop& runLoop_;
    HostFontRegistry* hostFontRegistry_;
    BundleLocator hostBundleURL_;
    platform::Logger logger_;
    std::unordered_map<std::uint64_t, TypefaceEvidence> typefaceEvidence_;
    std::unordered_map<std::uint64_t, HostAdvanceFit> hostAdvanceFits_;
    std::unordered_set<std::uint64_t> unavailableNamedFaceFields_;
    RecentKeys<std::uint64_t> recentFields_{kRememberedFields};
    HostFaceMemory hostFaceMemory_;
    HostZoomLadderResolver hostZoomLadders_;
    std::unique_ptr<HostBundledFontRegistry> hostBundledFonts_;
    platform::UserDefaults* faceMemoryDefaults_;
    std::set<std::string, std::less<>> requestedHostFonts_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel

#pragma once

// What the overlay asks of host typeface matching, as a small interface so
// the overlay builds and tests on its own: the ghost font for a geometry,
// the line pitch, the host point size, the size multiplier, advance
// captures, the host-font registration callback and the fonts a host
// application carries; and the baseline calibrator's cache and calibration.
// Provenances travel as their raw texts ("host_face", "caret_derived", ...).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Dravel/overlay/OverlayGeometry.h"
#include "Dravel/overlay/PixelCaretLocator.h"
#include "Dravel/typeface/HostBaselineCalibrator.h"
#include "Platform/fonts/Font.h"

namespace dravel {

struct OverlayFontResolution {
    platform::Font font;
    std::string provenance;  // raw value
    double widthAgreement = 1;
    friend bool operator==(const OverlayFontResolution&, const OverlayFontResolution&) = default;
};

// Not the host's own face: every provenance except "host_face",
// "host_family" and "host_face_scaled".
bool isSubstituteFace(std::string_view provenance);
// "caret_derived" and "caret_derived_calibrated".
bool isCaretDerived(std::string_view provenance);

class OverlayTypefaceResolving {
public:
    virtual ~OverlayTypefaceResolving() = default;
    virtual OverlayFontResolution resolveFont(const SuggestionOverlayGeometry& geometry, bool webEngine) = 0;
    virtual std::optional<double> linePitch(const SuggestionOverlayGeometry& geometry, double fontPointSize) = 0;
    virtual std::optional<double> hostPointSize(const SuggestionOverlayGeometry& geometry) = 0;
    virtual double sizeMultiplier() const = 0;
    virtual void recordAdvanceCapture(const PixelCaretLocator::Measurement& measurement,
                                      const PixelCaretLocator::Request& request) = 0;
    virtual void setOnHostFontRegistered(std::function<void(const std::string&)> callback) = 0;
    virtual std::vector<std::string> candidateFontNames(const std::optional<std::string>& bundleIdentifier) = 0;
};

class OverlayBaselineCalibrating {
public:
    virtual ~OverlayBaselineCalibrating() = default;
    virtual std::optional<double> cachedBaselineOffset(const HostBaselineCalibrator::Key& key) const = 0;
    virtual void calibrate(const HostBaselineCalibrator::Request& request,
                           std::function<void(const HostBaselineCalibrator::Calibration&)> completion) = 0;
};

// The real calibrator behind the interface.
class HostBaselineCalibratorAdapter final : public OverlayBaselineCalibrating {
public:
    explicit HostBaselineCalibratorAdapter(HostBaselineCalibrator& calibrator) : calibrator_(calibrator) {}
    std::optional<double> cachedBaselineOffset(const HostBaselineCalibrator::Key& key) const override {
        if (const double* v = calibrator_.cache().value(key)) return *v;
        return std::nullopt;
    }
    void calibrate(const HostBaselineCalibrator::Request& request,
                   std::function<void(const HostBaselineCalibrator::Calibration&)> completion) override {
        calibrator_.calibrate(request, std::move(completion));
    }

private:
    HostBaselineCalibrator& calibrator_;
};

// The ghost-face rules the overlay applies itself: the baseline inside a
// line box (text system or web engine), the caret x predicted from the
// caret line's text, and the bold and italic variants.
struct OverlayFontRules {
    static double baselineOffset(const platform::Font& font, bool webEngine, double boxHeight);
    static std::optional<double> predictedCaretX(double lineStartX, std::string_view lineText,
                                                 const platform::Font& font, double observedCaretX,
                                                 bool isRightToLeft);
    static platform::Font boldFont(const platform::Font& font);
    static platform::Font italicFont(const platform::Font& font);
};

// A resolver without memory: the reported face or family at the reported
// size, else the system font sized from the caret box. For tests and for
// running before host typeface matching is wired in.
class BasicOverlayTypefaces final : public OverlayTypefaceResolving {
public:
    explicit BasicOverlayTypefaces(std::function<double()> sizeMultiplier = {})
        : sizeMultiplier_(std::move(sizeMultiplier)) {}
    OverlayFontResolution resolveFont(const SuggestionOverlayGeometry& geometry, bool webEngine) override;
    std::optional<double> linePitch(const SuggestionOverlayGeometry& geometry, double fontPointSize) override;
    std::optional<double> hostPointSize(const SuggestionOverlayGeometry& geometry) override;
    double sizeMultiplier() const override { return sizeMultiplier_ ? sizeMultiplier_() : 1; }
    void recordAdvanceCapture(const PixelCaretLocator::Measurement&, const PixelCaretLocator::Request&) override {
        ++advanceCaptures;
    }
    void setOnHostFontRegistered(std::function<void(const std::string&)> callback) override {
        onHostFontRegistered = std::move(callback);
    }
    std::vector<std::string> candidateFontNames(const std::optional<std::string>&) override { return {}; }

    std::function<void(const std::string&)> onHostFontRegistered;
    int advanceCaptures = 0;

private:
    std::function<double()> sizeMultiplier_;
};

}  // namespace dravel

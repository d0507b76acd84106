#pragma once

// What the overlay asks of host typeface matching, as a small interface so
// the overlay builds and tests on its own: the ghost font for a geometry,
// the line pitch, the host point size, the size multiplier, advance
// captures, the host-font registration callback and the fonts a host
// application carries; and the baseline calibrator's cache and calibration.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Dravel/overlay/OverlayGeometry.h"
#include "Dravel/overlay/PixelCaretLocator.h"
#include "Dravel/typeface/GhostFontResolver.h"
#include "Dravel/typeface/HostBaselineCalibrator.h"
#include "Dravel/typeface/HostTypefaceResolver.h"
#include "Platform/fonts/Font.h"

namespace dravel {

// The ghost font of one presentation: the face, how it was found and how
// well its widths agree with the host's.
using OverlayFontResolution = GhostFontResolver::Resolution;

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
                           HostBaselineCalibrator::Completion completion) = 0;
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
                   HostBaselineCalibrator::Completion completion) override {
        calibrator_.calibrate(request, std::move(completion));
    }

private:
    HostBaselineCalibrator& calibrator_;
};

// Host typeface matching behind the interface: every question goes to the
// one host typeface resolver, with the geometry's typeface-relevant fields
// lent for the call.
class HostTypefaceResolverAdapter final : public OverlayTypefaceResolving {
public:
    explicit HostTypefaceResolverAdapter(HostTypefaceResolver& resolver) : resolver_(resolver) {}

    OverlayFontResolution resolveFont(const SuggestionOverlayGeometry& geometry, bool webEngine) override;
    std::optional<double> linePitch(const SuggestionOverlayGeometry& geometry, double fontPointSize) override;
    std::optional<double> hostPointSize(const SuggestionOverlayGeometry& geometry) override;
    double sizeMultiplier() const override { return resolver_.sizeMultiplier(); }
    void recordAdvanceCapture(const PixelCaretLocator::Measurement& measurement,
                              const PixelCaretLocator::Request& request) override;
    void setOnHostFontRegistered(std::function<void(const std::string&)> callback) override {
        resolver_.onHostFontRegistered = std::move(callback);
    }
    std::vector<std::string> candidateFontNames(const std::optional<std::string>& bundleIdentifier) override;

    HostTypefaceResolver& resolver() { return resolver_; }

    // The resolver's view of a geometry; borrows the geometry's strings.
    static HostTypefaceResolver::FieldGeometry fieldGeometry(const SuggestionOverlayGeometry& geometry);

private:
    HostTypefaceResolver& resolver_;
};

}  // namespace dravel

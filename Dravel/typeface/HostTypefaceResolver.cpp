#include "Dravel/typeface/HostTypefaceResolver.h"

#include "Dravel/focus/HostTextMetricsProbe.h"

#include <algorithm>
#include <cmath>

#include "Dravel/base/AppSurfaceClass.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/foundation/Text.h"

namespace dravel {

using platform::Font;
namespace text = platform::text;

namespace {

std::optional<std::string> owned(const std::optional<std::string_view>& value) {
    if (!value) return std::nullopt;
    return std::string(*value);
}

std::optional<double> reportedSize(const HostTypefaceResolver::FieldGeometry& g) {
    if (g.resolvedFieldStyle == nullptr) return std::nullopt;
    return g.resolvedFieldStyle->fontPointSize;
}

bool styleNamesFaceOrFamily(const HostTypefaceResolver::FieldGeometry& g) {
    return g.resolvedFieldStyle != nullptr &&
           (g.resolvedFieldStyle->fontName.has_value() || g.resolvedFieldStyle->fontFamily.has_value());
}

struct HostSample {
    std::string_view text;
    double width = 0;
};

// The host's text sample: its text and width, when both are present, the
// width is greater than 0 and the text can calibrate a font.
std::optional<HostSample> hostSample(const HostTypefaceResolver::FieldGeometry& g) {
    const HostTextMetrics* m = g.hostTextMetrics;
    if (m == nullptr || !m->sampleText || !m->sampleWidth || !(*m->sampleWidth > 0) ||
        !HostTextMetricsProbe::calibratesWidth(*m->sampleText))
        return std::nullopt;
    return HostSample{*m->sampleText, *m->sampleWidth};
}

std::optional<TypefaceEvidence::Sample> copiedScalingSample(const TypefaceEvidence& evidence) {
    if (const auto* s = evidence.scalingSample()) return *s;
    return std::nullopt;
}

}  // namespace

HostTypefaceResolver::HostTypefaceResolver(Dependencies d, platform::Logger logger)
    : settings_(d.suggestionSettings),
      baselineCalibrator_(d.baselineCalibrator),
      runLoop_(d.runLoop),
      hostFontRegistry_(d.hostFontRegistry),
      hostBundleURL_(std::move(d.hostBundleURL)),
      logger_(std::move(logger)),
      hostZoomLadders_(d.runningBundleLocator),
      hostBundledFonts_(std::make_unique<HostBundledFontRegistry>(
          d.runLoop, logger_, d.runningBundleLocator,
          d.signatures ? d.signatures
                       : std::shared_ptr<const CodeSignatureChecking>(std::make_shared<const SealedBundleSignature>()))),
      faceMemoryDefaults_(d.faceMemoryDefaults) {
    if (faceMemoryDefaults_ != nullptr) {
        hostFaceMemory_ = HostFaceMemory::decoded(faceMemoryDefaults_->data(HostFaceMemory::defaultsKey));
    }
}

HostTypefaceResolver::~HostTypefaceResolver() { lifetime_.invalidate(); }

double HostTypefaceResolver::rawMultiplier() const { return settings_.ghostTextSizeMultiplier().get(); }

double HostTypefaceResolver::sizeMultiplier() const {
    return settings_.matchesHostTextSize().get() ? 1.0 : rawMultiplier();
}

std::optional<HostFaceMemory::Key> HostTypefaceResolver::memoryKey(const FieldGeometry& g) const {
    const auto bundle = owned(g.bundleIdentifier);
    return HostFaceMemory::Key::make(bundle, owned(g.focusedURLString), isWebBrowser(bundle), reportedSize(g),
                                     g.caretRect.height(), sizeMultiplier());
}

void HostTypefaceResolver::persistFaceMemory() {
    if (faceMemoryDefaults_ == nullptr) return;
    if (auto data = hostFaceMemory_.encoded()) {
        faceMemoryDefaults_->setData(HostFaceMemory::defaultsKey, *data);
    } else {
        faceMemoryDefaults_->remove(HostFaceMemory::defaultsKey);
    }
}

// ---- Font choice ------------------------------------------------------------

HostTypefaceResolver::Resolution HostTypefaceResolver::resolveFont(const FieldGeometry& g, HostRenderer renderer) {
    const double m = sizeMultiplier();
    const GhostFontResolver::Input input{.style = g.resolvedFieldStyle,
                                         .hostMetrics = g.hostTextMetrics,
                                         .caretBoxHeight = g.caretRect.height(),
                                         .renderer = renderer,
                                         .sizeMultiplier = m};
    Resolution r = GhostFontResolver::resolve(input);
    if (m > 0 && std::fabs(m - 1) > 0.001) {
        r.font = GhostFontResolver::resizedFont(r.font, std::clamp(r.font.pointSize() * m, 6.0, 96.0));
    }
    r = applyingTypefaceEvidence(r, g);
    rememberField(g.focusedInputIdentityKey);
    r = applyingCalibratedFace(r, g);
    bool advanceApplied = false;
    r = applyingAdvanceFit(r, g, advanceApplied);
    r = applyingFaceMemory(r, advanceApplied, g);
    requestHostFontRegistration(g);
    return applyingSizeLimits(r);
}

std::optional<HostTypefaceResolver::WidthSample> HostTypefaceResolver::widthSample(const FieldGeometry& g) const {
    if (auto it = typefaceEvidence_.find(g.focusedInputIdentityKey); it != typefaceEvidence_.end()) {
        if (const auto* s = it->second.scalingSample()) return WidthSample{s->text, s->width};
    }
    if (const auto sample = hostSample(g)) return WidthSample{sample->text, sample->width};
    return std::nullopt;
}

HostTypefaceResolver::Resolution HostTypefaceResolver::applyingCalibratedFace(const Resolution& r,
                                                                              const FieldGeometry& g) {
    if (baselineCalibrator_ == nullptr) return r;
    const auto record = baselineCalibrator_->typefaceMatch(g.focusedInputIdentityKey);
    if (!record || styleNamesFaceOrFamily(g) || !GhostFontResolver::isSubstituteFace(r.provenance)) return r;
    const auto base = GhostFontResolver::fontNamed(record->fontName, record->pointSize);
    if (!base) return r;
    const auto reported = reportedSize(g);
    std::optional<HostZoomLadder::Kind> kind;
    if (g.isWebContentField && reported) kind = hostZoomLadders_.kind(owned(g.bundleIdentifier));
    auto snap = [&](double s) {
        if (kind) {
            if (auto snapped = HostZoomLadder::snappedPointSize(*kind, s, *reported)) return *snapped;
        }
        return s;
    };
    const double mPrime = std::max(0.01, sizeMultiplier());
    const auto scaled = GhostFontResolver::fontNamed(record->fontName, snap(record->pointSize) * mPrime);
    if (!scaled) return r;
    const auto sample = widthSample(g);
    if (!sample || sample->text.empty() || !(sample->width > 0) || record->score >= 0.95) {
        return {*scaled, Provenance::pixelMatched, 1};
    }
    const double measured = platform::TextLine::width(sample->text, *base);
    if (measured > 0 && std::fabs(measured / sample->width - 1) <= 0.02) {
        const Font fitted = GhostFontResolver::fittingFont(*base, sample->text, sample->width);
        const double s = fitted.pointSize();
        return {GhostFontResolver::resizedFont(fitted, snap(s) * mPrime), Provenance::pixelMatched, 1};
    }
    return r;
}

HostTypefaceResolver::Resolution HostTypefaceResolver::applyingAdvanceFit(const Resolution& r, const FieldGeometry& g,
                                                                          bool& advanceApplied) {
    advanceApplied = false;
    if (!g.isWebContentField || reportedSize(g)) return r;
    switch (r.provenance) {
        case Provenance::pixelMatched:
        case Provenance::hostSizeScaledSystem:
        case Provenance::hostSizeSystem:
        case Provenance::caretDerived:
        case Provenance::caretDerivedCalibrated:
        case Provenance::hostRemembered:
        case Provenance::hostAdvanceFitted: break;
        default: return r;
    }
    const std::string& name = r.font.fontName();
    std::optional<double> size;
    if (auto it = hostAdvanceFits_.find(g.focusedInputIdentityKey);
        it != hostAdvanceFits_.end() && it->second.adoption && it->second.faceName == name) {
        size = it->second.adoption->fit.pointSize * std::max(0.01, sizeMultiplier());
    } else if (const auto key = memoryKey(g)) {
        if (const auto entry = hostFaceMemory_.entry(*key);
            entry && entry->face && entry->face->advanceMeasured == true && entry->face->fontName == name) {
            size = entry->face->pointSize;
        }
    }
    if (!size) return r;
    const auto font = GhostFontResolver::fontNamed(name, *size);
    if (!font) return r;
    advanceApplied = true;
    return {*font, r.provenance == Provenance::pixelMatched ? Provenance::pixelMatched : Provenance::hostAdvanceFitted,
            1};
}

HostTypefaceResolver::Resolution HostTypefaceResolver::applyingFaceMemory(const Resolution& r, bool advanceApplied,
                                                                          const FieldGeometry& g) {
    if (styleNamesFaceOrFamily(g)) return r;
    const auto key = memoryKey(g);
    if (!key) return r;
    const auto evidence = typefaceEvidence_.find(g.focusedInputIdentityKey);
    const bool sampleAdopted = evidence != typefaceEvidence_.end() && evidence->second.scalingSample() != nullptr;
    switch (r.provenance) {
        case Provenance::hostSizeMatchedFamily:
        case Provenance::hostSizeSystem:
        case Provenance::caretDerived:
        case Provenance::caretDerivedCalibrated: {
            const auto entry = hostFaceMemory_.entry(*key);
            if (!entry || !entry->face) return r;
            const auto font = GhostFontResolver::fontNamed(entry->face->fontName, entry->face->pointSize);
            if (!font) return r;
            return {*font, Provenance::hostRemembered, 1};
        }
        case Provenance::pixelMatched:
        case Provenance::hostAdvanceFitted:
        case Provenance::hostSizeScaledSystem: {
            if (r.provenance == Provenance::hostSizeScaledSystem && !sampleAdopted) return r;
            const HostFaceMemory::Face face{r.font.fontName(), r.font.pointSize(),
                                            advanceApplied ? std::optional<bool>(true) : std::nullopt};
            if (hostFaceMemory_.rememberFace(face, *key)) persistFaceMemory();
            return r;
        }
        default: return r;
    }
}

void HostTypefaceResolver::requestHostFontRegistration(const FieldGeometry& g) {
    if (hostFontRegistry_ == nullptr) return;
    if (g.resolvedFieldStyle == nullptr || !g.resolvedFieldStyle->fontName) return;
    const std::string& name = *g.resolvedFieldStyle->fontName;
    if (GhostFontResolver::fontNamed(name, 12)) return;
    if (!g.bundleIdentifier || !HostFontRegistry::supportedBundleIdentifiers().contains(*g.bundleIdentifier)) return;
    std::string request(*g.bundleIdentifier);
    request += '|';
    request += name;
    if (requestedHostFonts_.contains(request)) return;
    const std::string bundleIdentifier(*g.bundleIdentifier);
    const auto url = hostBundleURL_ ? hostBundleURL_(bundleIdentifier) : std::nullopt;
    if (!url) return;
    requestedHostFonts_.insert(std::move(request));
    hostFontRegistry_->ensureFontAvailable(
        name, bundleIdentifier, *url, lifetime_.bind([this, name](bool available) {
            if (available && onHostFontRegistered) onHostFontRegistered(name);
        }));
}

HostTypefaceResolver::Resolution HostTypefaceResolver::applyingSizeLimits(const Resolution& r) const {
    const double original = r.font.pointSize();
    double s = original;
    if (!settings_.matchesHostTextSize().get()) {
        const double c = settings_.ghostFontSizeCeiling().get();
        if (0 < c && c < s) s = c;
        const double f = settings_.ghostFontSizeFloor().get();
        if (0 < f && s <= f) s = f;
    }
    s = std::max(s, 9.0);
    if (!(std::fabs(s - original) > 0.01)) return r;
    return {GhostFontResolver::resizedFont(r.font, s), r.provenance, r.widthAgreement};
}

std::optional<double> HostTypefaceResolver::hostPointSize(const FieldGeometry& g) const {
    if (!settings_.matchesHostTextSize().get()) return std::nullopt;
    if (const auto reported = reportedSize(g); reported && *reported > 0) return reported;
    if (auto it = hostAdvanceFits_.find(g.focusedInputIdentityKey);
        it != hostAdvanceFits_.end() && it->second.adoption) {
        return it->second.adoption->fit.pointSize;
    }
    if (const auto key = memoryKey(g)) {
        if (const auto entry = hostFaceMemory_.entry(*key); entry && entry->face && entry->face->advanceMeasured == true)
            return entry->face->pointSize;
    }
    return std::nullopt;
}

std::optional<double> HostTypefaceResolver::linePitch(const FieldGeometry& g, double fontPointSize) {
    const double base = fontPointSize / std::max(0.01, sizeMultiplier());
    auto plausible = [base](double pitch) {
        if (!std::isfinite(pitch) || !std::isfinite(base) || !(base > 0)) return false;
        const double ratio = pitch / base;
        return ratio >= 0.95 && ratio <= 2.6;
    };
    const auto key = g.isWebContentField ? memoryKey(g) : std::nullopt;
    auto rememberedPitch = [&]() -> std::optional<double> {
        if (!key) return std::nullopt;
        const auto entry = hostFaceMemory_.entry(*key);
        if (!entry || !entry->pitch || !plausible(*entry->pitch)) return std::nullopt;
        return entry->pitch;
    };
    const HostTextMetrics* m = g.hostTextMetrics;
    if (m != nullptr && m->linePitch && *m->linePitch > 0 && plausible(*m->linePitch)) {
        const double host = *m->linePitch;
        if (m->linePitchIsFromParagraphBox) {
            if (const auto remembered = rememberedPitch(); remembered && std::fabs(*remembered - host) <= 1.5)
                return remembered;
            return host;
        }
        if (key && hostFaceMemory_.rememberPitch(host, *key)) persistFaceMemory();
        return host;
    }
    if (!(g.caretRect.height() > 0) || g.caretQuality == CaretGeometryQuality::estimated) return std::nullopt;
    if (const auto remembered = rememberedPitch()) return remembered;
    return g.caretRect.height();
}

// ---- Typeface evidence ------------------------------------------------------

HostTypefaceResolver::Resolution HostTypefaceResolver::scaledByRawMultiplier(Resolution r) const {
    const double m = rawMultiplier();
    if (m > 0 && std::fabs(m - 1) > 0.001) r.font = GhostFontResolver::resizedFont(r.font, m * r.font.pointSize());
    return r;
}

void HostTypefaceResolver::rememberField(std::uint64_t key) {
    if (!typefaceEvidence_.contains(key) && !hostAdvanceFits_.contains(key) && !unavailableNamedFaceFields_.contains(key))
        return;
    // A field's key names one focus of it, so a field left long ago is
    // never asked about again: its records go once enough newer ones came.
    if (const auto forgotten = recentFields_.use(key)) {
        typefaceEvidence_.erase(*forgotten);
        hostAdvanceFits_.erase(*forgotten);
        unavailableNamedFaceFields_.erase(*forgotten);
    }
}

void HostTypefaceResolver::noteUnavailableNamedFace(Provenance p, const FieldGeometry& g) {
    if (styleNamesFaceOrFamily(g) && p != Provenance::hostSizeMatchedFamily) {
        unavailableNamedFaceFields_.insert(g.focusedInputIdentityKey);
    }
    if (!g.isWebContentField) return;
    const auto bundle = owned(g.bundleIdentifier);
    if (isWebBrowser(bundle)) return;
    if (!hostBundledFonts_->candidateFontNames(bundle).empty()) {
        unavailableNamedFaceFields_.insert(g.focusedInputIdentityKey);
    }
}

HostTypefaceResolver::Resolution HostTypefaceResolver::applyingTypefaceEvidence(const Resolution& r,
                                                                                const FieldGeometry& g) {
    const Provenance p = r.provenance;
    const std::uint64_t key = g.focusedInputIdentityKey;
    const auto sample = hostSample(g);

    auto recordSample = [&](TypefaceEvidence& evidence, const std::optional<std::string>& resolverFamily) {
        const auto before = copiedScalingSample(evidence);
        evidence.record(sample->text, sample->width, resolverFamily);
        const auto* after = evidence.scalingSample();
        if (after != nullptr && (!before || *before != *after)) logAdoptedWidthSample(*after, r.font, key);
    };

    if (GhostFontResolver::isCaretDerived(p)) {
        if (!sample) return r;
        TypefaceEvidence evidence = typefaceEvidence_[key];
        recordSample(evidence, std::nullopt);
        typefaceEvidence_[key] = std::move(evidence);
        return r;
    }
    if (p != Provenance::hostSizeMatchedFamily && p != Provenance::hostSizeScaledSystem &&
        p != Provenance::hostSizeSystem) {
        return r;
    }

    const double M = rawMultiplier();
    const auto reported = reportedSize(g);
    const double hostSize = reported ? *reported : r.font.pointSize() / std::max(0.01, M);
    noteUnavailableNamedFace(p, g);

    TypefaceEvidence evidence;
    if (auto it = typefaceEvidence_.find(key); it != typefaceEvidence_.end()) evidence = it->second;
    if (sample) {
        recordSample(evidence, p == Provenance::hostSizeMatchedFamily ? std::optional<std::string>(r.font.familyName())
                                                                      : std::nullopt);
    }
    const TypefaceEvidence::Sample* scaling = evidence.scalingSample();

    if (unavailableNamedFaceFields_.contains(key)) {
        Resolution result = scaling != nullptr
                                ? GhostFontResolver::scaledSystemFont(hostSize, scaling->text, scaling->width)
                                : Resolution{GhostFontResolver::systemFont(hostSize), Provenance::hostSizeSystem, 1};
        typefaceEvidence_[key] = std::move(evidence);
        return scaledByRawMultiplier(std::move(result));
    }

    if ((p == Provenance::hostSizeScaledSystem || p == Provenance::hostSizeSystem) && scaling != nullptr) {
        Resolution s = GhostFontResolver::scaledSystemFont(hostSize, scaling->text, scaling->width);
        if (g.isWebContentField && reported) {
            if (const auto kind = hostZoomLadders_.kind(owned(g.bundleIdentifier))) {
                const auto snapped = HostZoomLadder::snappedPointSize(*kind, s.font.pointSize(), *reported);
                if (snapped && *snapped != s.font.pointSize()) {
                    s.font = GhostFontResolver::resizedFont(s.font, *snapped);
                    const double w = platform::TextLine::width(scaling->text, s.font);
                    s.widthAgreement = w > 0 ? scaling->width / w : 1;
                    s.provenance = Provenance::hostSizeScaledSystem;
                }
            }
        }
        typefaceEvidence_[key] = std::move(evidence);
        return scaledByRawMultiplier(std::move(s));
    }

    if (!sample) return r;

    const Font system = GhostFontResolver::systemFont(hostSize);
    const std::string& systemFamily = system.familyName();
    std::vector<std::string> candidates;
    candidates.reserve(1 + GhostFontResolver::sizeMatchCandidateFamilies().size());
    candidates.push_back(systemFamily);
    for (const auto& family : GhostFontResolver::sizeMatchCandidateFamilies()) candidates.push_back(family);
    const auto verdict = evidence.verdict(candidates, systemFamily, hostSize);
    logEvidence(r, g, evidence, verdict);
    const auto adopted = copiedScalingSample(evidence);
    typefaceEvidence_[key] = std::move(evidence);

    switch (verdict.kind) {
        case TypefaceEvidence::Verdict::Kind::singleSample: return r;
        case TypefaceEvidence::Verdict::Kind::undecidable:
            if (adopted) {
                return scaledByRawMultiplier(GhostFontResolver::scaledSystemFont(hostSize, adopted->text, adopted->width));
            }
            return scaledByRawMultiplier({system, Provenance::hostSizeSystem, 1});
        case TypefaceEvidence::Verdict::Kind::family: break;
    }
    if (r.font.familyName() == verdict.family) return r;
    if (verdict.family != systemFamily) {
        const auto font = GhostFontResolver::font(verdict.family, hostSize);
        if (!font) return r;
        return scaledByRawMultiplier({*font, Provenance::hostSizeMatchedFamily, r.widthAgreement});
    }
    return scaledByRawMultiplier({system, Provenance::hostSizeSystem, 1});
}

void HostTypefaceResolver::logAdoptedWidthSample(const TypefaceEvidence::Sample& sample, const Font& font,
                                                 std::uint64_t identity) const {
    if (!logger_.enabled(platform::LogLevel::debug)) return;
    logger_.debug("Width sample adopted",
                  {{"stage", "width-sample"},
                   {"identity", identity},
                   {"sample", std::string(text::prefixGraphemes(sample.text, 40))},
                   {"chars", static_cast<long long>(text::graphemeCount(sample.text))},
                   {"host_width", sample.width},
                   {"font", font.fontName()},
                   {"font_size", font.pointSize()},
                   {"font_width", platform::TextLine::width(sample.text, font)}});
}

void HostTypefaceResolver::logEvidence(const Resolution& incoming, const FieldGeometry& g,
                                       const TypefaceEvidence& evidence,
                                       const TypefaceEvidence::Verdict& verdict) const {
    if (!logger_.enabled(platform::LogLevel::debug)) return;
    const auto sample = hostSample(g);
    std::string hostFont = "-";
    if (g.resolvedFieldStyle != nullptr) {
        if (g.resolvedFieldStyle->fontName) hostFont = *g.resolvedFieldStyle->fontName;
        else if (g.resolvedFieldStyle->fontFamily) hostFont = *g.resolvedFieldStyle->fontFamily;
    }
    const std::string& family = incoming.font.familyName();
    logger_.debug("Typeface evidence",
                  {{"stage", "typeface-evidence"},
                   {"identity", g.focusedInputIdentityKey},
                   {"sample", std::string(sample ? text::prefixGraphemes(sample->text, 32) : std::string_view())},
                   {"resolver_family", family.empty() ? std::string("-") : family},
                   {"resolver_provenance", GhostFontResolver::rawValue(incoming.provenance)},
                   {"host_font", hostFont},
                   {"samples", static_cast<long long>(evidence.samples.size())},
                   {"adopted", evidence.decidedFamily().value_or("-")},
                   {"verdict", verdict.description()}});
}

// ---- Advance captures -------------------------------------------------------

void HostTypefaceResolver::recordAdvanceCapture(const CaptureMeasurement& measurement, const CaptureRequest& request) {
    if (!request.recordsAdvance || request.caretIsMidLine || measurement.lineIndex != 0 || !request.font) return;
    const std::string_view paragraph = request.paragraphTextBeforeCaret;
    const std::string_view last = text::lastGrapheme(paragraph);
    if (last.empty()) return;
    const auto lastScalars = text::scalars(last);
    if (lastScalars.empty() || text::contains(text::CharacterSet::whitespacesAndNewlines, lastScalars.front())) return;
    if (text::anyScalar(paragraph, text::CharacterSet::newlines)) return;
    const double runMinX = request.runFrame.minX();
    const double lineMaxY = measurement.lineRect.maxY();
    if (!std::isfinite(runMinX) || !std::isfinite(lineMaxY) || !std::isfinite(measurement.caretRect.minX())) return;
    const auto reference = GhostFontResolver::fontNamed(
        request.font->fontName(), request.font->pointSize() / std::max(0.01, sizeMultiplier()));
    if (!reference) return;

    HostAdvanceFit fit;
    if (auto it = hostAdvanceFits_.find(request.focusedInputIdentityKey); it != hostAdvanceFits_.end()) fit = it->second;
    const std::string lineKey = std::to_string(std::llround(runMinX)) + "|" + std::to_string(std::llround(lineMaxY));
    fit.record({std::string(paragraph), measurement.caretRect.minX()}, reference->fontName(), lineKey);
    bool changed = false;
    if (const auto candidate = HostAdvanceFit::fit(fit.captures, *reference, request.advanceFitMinimumSpan)) {
        changed = fit.consider(*candidate, reference->pointSize(), request.advanceFitMaximumShrink);
    }
    const auto adoption = fit.adoption;
    hostAdvanceFits_[request.focusedInputIdentityKey] = std::move(fit);
    rememberField(request.focusedInputIdentityKey);
    if (!changed || !adoption || !logger_.enabled(platform::LogLevel::debug)) return;
    logger_.debug("Host advance fit adopted",
                  {{"stage", "advance-fit"},
                   {"identity", request.focusedInputIdentityKey},
                   {"font", reference->fontName()},
                   {"assumed_size", reference->pointSize()},
                   {"fitted_size", adoption->fit.pointSize},
                   {"span", adoption->fit.span},
                   {"captures", static_cast<long long>(adoption->fit.captures)},
                   {"refinements", static_cast<long long>(adoption->refinements)}});
}

}  // namespace dravel

#include "Dravel/overlay/OverlayController.h"

#include <cmath>
#include <cstdio>

#include "Dravel/base/AppSurfaceClass.h"
#include "Dravel/base/TextHelpers.h"
#include "Dravel/focus/FocusedInputContext.h"
#include "Dravel/overlay/CaretGeometrySelector.h"
#include "Dravel/overlay/MirrorOverlayView.h"
#include "Dravel/overlay/OverlayText.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/session/AcceptanceChunking.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/foundation/Text.h"
#include "Platform/ui/WindowPainter.h"

namespace dravel {

namespace ui = platform::ui;
namespace text = platform::text;
using platform::Color;
using platform::Font;
using MirrorReason = CompletionRenderMode::MirrorReason;

namespace {

constexpr std::string_view kTakenDownReason = "Overlay hidden while the caret is measured on screen.";

std::string_view qualityLabel(CaretGeometryQuality q) {
    switch (q) {
        case CaretGeometryQuality::exact: return "exact";
        case CaretGeometryQuality::derived: return "derived";
        case CaretGeometryQuality::estimated: return "estimated";
        case CaretGeometryQuality::layoutEstimated: return "layout-estimated";
    }
    return "";
}

using Provenance = GhostFontResolver::Provenance;

bool hostFaceLike(Provenance p) {
    return p == Provenance::hostFace || p == Provenance::hostFamily || p == Provenance::hostSizeMatchedFamily ||
           p == Provenance::hostFaceScaled || p == Provenance::pixelMatched;
}

GhostBaselinePolicy::HostRenderer rendererFor(bool webEngine) {
    return webEngine ? GhostBaselinePolicy::HostRenderer::webEngine : GhostBaselinePolicy::HostRenderer::textKit;
}

double roundHalf(double v) { return std::round(v * 1.5) / 2; }

Rect grown(const Rect& r, double d) { return Rect(r.minX() - d, r.minY() - d, r.width() + 2 * d, r.height() + 2 * d); }

}  // namespace

std::string_view rawValue(OverlayController::BaselineSource source) {
    switch (source) {
        case OverlayController::BaselineSource::policy: return "policy";
        case OverlayController::BaselineSource::calibrated: return "calibrated";
        case OverlayController::BaselineSource::pixel: return "pixel";
    }
    return "";
}

OverlayController::OverlayController(Dependencies d, platform::Logger logger)
    : runtime_(d.runtime),
      settings_(d.suggestionSettings),
      typefaces_(d.typefaces),
      calibrator_(d.baselineCalibrator),
      screens_(std::move(d.screens)),
      logger_(std::move(logger)) {
    locator_ = std::make_unique<PixelCaretLocator>(runtime_.runLoop(), std::move(d.capturer),
                                                   std::move(d.screenCapturePermission), logger_);
    locator_->onFreshCapture = lifetime_.bind(
        [this](const PixelCaretLocator::Request& request, const PixelCaretLocator::Measurement& measurement) {
            typefaces_.recordAdvanceCapture(measurement, request);
        });
    typefaces_.setOnHostFontRegistered(lifetime_.bind([this](const std::string& name) { hostFontRegistered(name); }));
}

OverlayController::~OverlayController() {
    lifetime_.invalidate();
    typefaces_.setOnHostFontRegistered(nullptr);
    if (panel_) ui::removeWindowPainter(*panel_);
}

NonActivatingPanel& OverlayController::ensurePanel() {
    if (!panel_) {
        panel_ = std::make_unique<NonActivatingPanel>(runtime_, Rect(0, 0, 10, 10));
        panel_->setLevel(panelLevel);
        panel_->collectionBehavior = 321;
        panel_->setIgnoresMouseEvents(true);
        panel_->hasShadow = false;
    }
    return *panel_;
}

std::optional<std::string> OverlayController::heldPresentationText() const {
    if (hold_) return hold_->text;
    return std::nullopt;
}

// ---- Presentation ----------------------------------------------------------

void OverlayController::showSuggestion(const std::string& textValue, const SuggestionOverlayGeometry& geometry) {
    if (textValue.empty()) {
        hide("Overlay not shown because the suggestion was empty.");
        return;
    }
    presentations_.issue();
    hold_.reset();
    if (caretLagsTypedText(geometry)) {
        if (logger_.enabled(platform::LogLevel::debug)) {
            const double lineLeft = geometry.hostTextMetrics && geometry.hostTextMetrics->lineRect
                                        ? geometry.hostTextMetrics->lineRect->minX()
                                        : 0;
            logger_.debug("Held a presentation whose caret lags the typed text",
                          {{"stage", "caret-lag-hold"}, {"caret_x", geometry.caretRect.minX()}, {"line_left", lineLeft},
                           {"chars", static_cast<long long>(text::graphemeCount(
                                         geometry.lineTextBeforeCaret.value_or("")))}});
        }
        hold_ = Hold{Hold::Kind::caretLag, textValue, false};
        return;
    }
    auto placed = pixelPlacedGeometry(geometry, textValue);
    if (!placed) return;
    const bool wasVisible = state_.isVisible();
    const bool fades = settings_.fadeInSuggestions().get() && !wasVisible && !runtime_.environment().reduceMotion;
    const CompletionRenderMode mode = CompletionRenderMode::choose(*placed, settings_.mirrorPreference().get());
    NonActivatingPanel& panel = ensurePanel();
    if (logger_.enabled(platform::LogLevel::debug))
        logger_.debug("Show suggestion", {{"stage", "overlay-show"}, {"fades_in", fades}, {"was_visible", wasVisible},
                                          {"mode", mode.toString()}, {"panel_alpha_before", panel.alpha()},
                                          {"panel_visible_before", panel.isVisible()}});
    fadeTimer_.cancel();
    panel.setAlpha(fades ? 0 : 1);
    Presentation next;
    next.text = textValue;
    next.geometry = *placed;
    if (mode.isInline()) {
        auto outcome = attemptInline(textValue, *placed);
        if (outcome.presented) {
            next.kind = Presentation::Kind::inlineGhost;
            next.session = std::move(outcome.presented);
        } else {
            showMirror(textValue, *placed, outcome.declined);
            next.kind = Presentation::Kind::mirror;
            next.mirrorReason = outcome.declined;
        }
    } else {
        showMirror(textValue, *placed, *mode.mirrorReason);
        next.kind = Presentation::Kind::mirror;
        next.mirrorReason = *mode.mirrorReason;
    }
    presentation_ = std::move(next);
    notifyStateChange();
    if (fades) fadeIn(presentations_.latest());
}

void OverlayController::fadeIn(platform::WorkTicket::Ticket presentation) {
    const double duration = std::max(0.0, settings_.fadeInDurationSeconds().get());
    if (!(duration > 0) || !panel_) {
        if (panel_) panel_->setAlpha(1);
        return;
    }
    const auto start = runtime_.clock().now();
    // One step a frame of the display.
    const auto frame = std::chrono::duration_cast<platform::Duration>(
        std::chrono::duration<double>(1 / runtime_.displayRefreshRate()));
    fadeTimer_ = runtime_.runLoop().scheduleRepeating(frame, lifetime_,
                                                      [this, start, duration, presentation] {
        if (!presentations_.isCurrent(presentation) || !panel_) {
            fadeTimer_.cancel();
            return;
        }
        const double elapsed = std::chrono::duration<double>(runtime_.clock().now() - start).count();
        const double t = std::clamp(elapsed / duration, 0.0, 1.0);
        panel_->setAlpha(1 - (1 - t) * (1 - t));  // ease-out
        if (t >= 1) fadeTimer_.cancel();
    });
}

bool OverlayController::caretLagsTypedText(const SuggestionOverlayGeometry& g) {
    if (!g.isWebContentField || g.wrappedRun || !g.hostTextMetrics || !g.hostTextMetrics->lineRect) return false;
    if (!g.lineTextBeforeCaret || g.lineTextBeforeCaret->empty() || g.isRightToLeft) return false;
    const Rect line = *g.hostTextMetrics->lineRect;
    if (!(line.width() > 0)) return false;
    if (text::allScalars(*g.lineTextBeforeCaret, text::CharacterSet::whitespacesAndNewlines) &&
        !text::anyScalar(*g.lineTextBeforeCaret, text::CharacterSet::newlines))
        return false;
    if (!text::anyScalar(text::trimming(*g.lineTextBeforeCaret, text::CharacterSet::whitespacesAndNewlines),
                         text::CharacterSet::alphanumerics) &&
        text::trimming(*g.lineTextBeforeCaret, text::CharacterSet::whitespacesAndNewlines).empty())
        return false;
    if (!(std::fabs(g.caretRect.minX() - line.minX()) <= 1)) return false;
    const auto resolution = typefaces_.resolveFont(g, true);
    const double width = platform::TextLine::width(*g.lineTextBeforeCaret, resolution.font);
    return width > 0 && width < 0.8 * line.width();
}

std::optional<SuggestionOverlayGeometry> OverlayController::pixelPlacedGeometry(const SuggestionOverlayGeometry& g,
                                                                                const std::string& textValue) {
    const auto request = pixelCaretRequest(g);
    if (!request) return g;
    const bool panelCoversLine =
        panel_ && panel_->isVisible() && panel_->frame().intersects(grown(request->runFrame, 6));
    auto lookup = locator_->cachedMeasurement(*request);
    std::optional<PixelCaretLocator::Measurement> measurement = lookup.measurement;
    if (!measurement && panelCoversLine) measurement = locator_->carriedForwardMeasurement(*request);
    if (!measurement) {
        if (lookup.kind == PixelCaretLocator::LookupKind::failed) return g;
        // A capture that cannot start (no screen-recording permission) gives
        // the reported caret at once instead of a hold that never resolves.
        if (lookup.kind == PixelCaretLocator::LookupKind::none && !locator_->canCapture(*request)) {
            locator_->requestMeasurement(*request);  // records a too-small run as failed
            return g;
        }
        if (panelCoversLine) {
            panel_->orderOut();
            if (logger_.enabled(platform::LogLevel::debug))
                logger_.debug("Ghost taken down for a pixel caret read",
                              {{"stage", "pixel-caret-hold"},
                               {"paragraph_chars", static_cast<long long>(text::graphemeCount(
                                                       request->paragraphTextBeforeCaret))}});
            // The user cannot see the suggestion while it is down: say so, so
            // the accept key is not swallowed for it.
            if (state_.isVisible()) publish(OverlayState::hidden(std::string(kTakenDownReason)));
        }
        hold_ = Hold{Hold::Kind::pixelCapture, textValue, panelCoversLine};
        locator_->requestMeasurement(
            *request, lifetime_.bind([this, textValue, g, presentation = presentations_.latest()](const auto&) {
                presentAfterPixelCapture(textValue, g, presentation);
            }));
        return std::nullopt;
    }
    SuggestionOverlayGeometry placed = g;
    placed.caretRect = measurement->caretRect;
    placed.caretQuality = CaretGeometryQuality::derived;
    HostTextMetrics metrics;
    if (g.hostTextMetrics) {
        metrics.sampleText = g.hostTextMetrics->sampleText;
        metrics.sampleWidth = g.hostTextMetrics->sampleWidth;
    }
    metrics.lineRect = measurement->lineRect;
    const bool usesOldPitch = !measurement->linePitch;
    metrics.linePitch = measurement->linePitch ? measurement->linePitch
                                               : (g.hostTextMetrics ? g.hostTextMetrics->linePitch : std::nullopt);
    metrics.lineRectIsFromTextMarkers = false;
    metrics.linePitchIsFromParagraphBox =
        usesOldPitch && g.hostTextMetrics ? g.hostTextMetrics->linePitchIsFromParagraphBox : false;
    placed.hostTextMetrics = metrics;
    placed.pixelBaselineOffset = measurement->baselineOffsetFromTop;
    placed.pixelLineInkWidth = measurement->lineInkWidth;
    placed.isCaretLineVerticallyUncalibrated = false;
    return placed;
}

void OverlayController::presentAfterPixelCapture(const std::string& textValue, const SuggestionOverlayGeometry& g,
                                                 platform::WorkTicket::Ticket presentation) {
    if (!presentations_.isCurrent(presentation)) return;
    showSuggestion(textValue, g);
}

std::optional<PixelCaretLocator::Request> OverlayController::pixelCaretRequest(const SuggestionOverlayGeometry& g) {
    if (g.isRightToLeft) return std::nullopt;
    const auto resolution = typefaces_.resolveFont(g, g.isWebContentField);
    const Font& font = resolution.font;
    const Provenance p = resolution.provenance;
    PixelCaretLocator::Request r;
    r.focusedInputIdentityKey = g.focusedInputIdentityKey;
    r.font = font;
    r.recordsAdvance = g.isCaretAtEndOfLine && g.isWebContentField &&
                       (!g.resolvedFieldStyle || !g.resolvedFieldStyle->fontPointSize) &&
                       !(p == Provenance::hostFace || p == Provenance::hostFamily || p == Provenance::hostSizeMatchedFamily);
    r.advanceFitMaximumShrink = GhostFontResolver::isCaretDerived(p) ? 0.3 : 0.06;
    const double space = platform::TextLine::width(" ", font);
    if (g.wrappedRun) {
        const auto& run = *g.wrappedRun;
        r.paragraphTextBeforeCaret = run.paragraphTextBeforeCaret;
        r.spaceAdvance = space;
        r.trailingInkGap = PixelCaretLocator::trailingInkGap(run.paragraphTextBeforeCaret, font).value_or(0.75);
        r.caretIsMidLine = !g.isCaretAtEndOfLine;
        r.advanceFitMinimumSpan = 150;
        if (!run.spansOneLine) {
            r.runFrame = run.frame;
            if (g.hostTextMetrics) {
                r.siblingLinePitch = g.hostTextMetrics->linePitch;
                if (!g.hostTextMetrics->lineRectIsFromTextMarkers && g.hostTextMetrics->lineRect)
                    r.siblingLineBoxHeight = g.hostTextMetrics->lineRect->height();
            }
            r.verticalPadding = 6;
        } else {
            const double measured = platform::TextLine::width(run.paragraphTextBeforeCaret, font);
            double right = std::max(run.frame.maxX(), run.frame.minX() + measured + 24);
            if (g.elementFrameRect && run.frame.maxX() < g.elementFrameRect->maxX())
                right = std::min(right, g.elementFrameRect->maxX());
            r.runFrame = Rect(run.frame.minX(), run.frame.minY(), right - run.frame.minX(), run.frame.height());
            r.singleLineCaretHeight = run.frame.height();
            r.verticalPadding = 1;
        }
        return r;
    }
    using Q = CaretGeometryQuality;
    if (!g.isCaretAtEndOfLine || !(g.caretQuality == Q::estimated || g.caretQuality == Q::layoutEstimated) ||
        !g.elementFrameRect || !(g.elementFrameRect->height() > 4 && g.elementFrameRect->height() <= 44) ||
        !g.lineTextBeforeCaret || text::trimmingWhitespace(*g.lineTextBeforeCaret).empty())
        return std::nullopt;
    r.runFrame = *g.elementFrameRect;
    r.paragraphTextBeforeCaret = *g.lineTextBeforeCaret;
    r.spaceAdvance = space;
    r.trailingInkGap = PixelCaretLocator::trailingInkGap(*g.lineTextBeforeCaret, font).value_or(0.75);
    r.singleLineCaretHeight = roundHalf(0.75 * g.elementFrameRect->height());
    r.verticalPadding = 6;
    r.caretIsMidLine = false;
    r.advanceFitMinimumSpan = 60;
    return r;
}

void OverlayController::hide(const std::string& reason) {
    if (logger_.enabled(platform::LogLevel::debug))
        logger_.debug("Overlay hidden", {{"stage", "overlay-hide"}, {"reason", reason}});
    fadeTimer_.cancel();
    if (panel_) panel_->orderOut();
    presentations_.invalidate();
    hold_.reset();
    presentation_ = Presentation{};
    presentation_.reason = reason;
    notifyStateChange();
}

void OverlayController::prewarm(const FocusedInputContext& context) {
    if (calibrator_ == nullptr) return;
    SuggestionOverlayGeometry g;
    g.caretRect = context.caretRect;
    g.inputFrameRect = context.inputFrameRect;
    g.caretQuality = context.caretQuality;
    g.bundleIdentifier = context.bundleIdentifier;
    g.focusedURLString = context.focusedURLString;
    g.isCaretAtEndOfLine = overlay_text::isCaretAtEndOfLine(context.trailingText);
    g.observedCharWidth = context.observedCharWidth;
    g.focusChangeSequence = context.focusChangeSequence;
    g.focusedInputIdentityKey = context.focusedInputIdentityKey();
    g.resolvedFieldStyle = context.resolvedFieldStyle;
    g.hostTextMetrics = context.hostTextMetrics;
    g.isWebContentField = context.isWebContentField;
    g.hasTrailingContent = context.hasTrailingContent();
    g.isSingleLineField = isSingleLineRole(context.role);
    g.elementFrameRect = context.elementFrameRect;
    g.lineTextBeforeCaret = std::string(lastLine(context.precedingText));
    if (context.observedContentEdges) g.wrappedRun = context.observedContentEdges->wrappedRun;
    if (auto request = pixelCaretRequest(g);
        request && locator_->cachedMeasurement(*request).kind == PixelCaretLocator::LookupKind::none) {
        const bool covered = panel_ && panel_->isVisible() && panel_->frame().intersects(grown(request->runFrame, 6));
        if (!covered) locator_->requestMeasurement(*request);
    }
    const auto resolution = typefaces_.resolveFont(g, g.isWebContentField);
    const double policy = GhostBaselinePolicy::baselineOffset(resolution.font, rendererFor(g.isWebContentField), g.caretRect.height());
    if (auto request = calibrationRequest(g, resolution, policy))
        calibrator_->calibrate(*request, [](const HostBaselineCalibrator::Calibration&) {});
}

void OverlayController::publish(OverlayState state) {
    state_ = std::move(state);
    if (onStateChange_) onStateChange_(state_);
}

void OverlayController::notifyStateChange() {
    switch (presentation_.kind) {
        case Presentation::Kind::hidden: publish(OverlayState::hidden(presentation_.reason)); break;
        case Presentation::Kind::inlineGhost:
            publish(OverlayState::visible(presentation_.text, *presentation_.geometry,
                                          CompletionRenderMode::makeInline()));
            break;
        case Presentation::Kind::mirror:
            publish(OverlayState::visible(presentation_.text, *presentation_.geometry,
                                          CompletionRenderMode::mirror(presentation_.mirrorReason)));
            break;
    }
}

// ---- Inline ghost ----------------------------------------------------------

OverlayController::InlineOutcome OverlayController::attemptInline(const std::string& textValue,
                                                                  const SuggestionOverlayGeometry& g) {
    const bool web = g.isWebContentField;
    const auto resolution = typefaces_.resolveFont(g, web);
    const double policy = GhostBaselinePolicy::baselineOffset(resolution.font, rendererFor(web), g.caretRect.height());
    const auto calibration = calibrationRequest(g, resolution, policy);
    double baseline = policy;
    BaselineSource source = BaselineSource::policy;
    if (g.pixelBaselineOffset) {
        baseline = *g.pixelBaselineOffset;
        source = BaselineSource::pixel;
    } else if (calibration && calibrator_ != nullptr) {
        if (auto cached = calibrator_->cachedBaselineOffset(calibration->key)) {
            baseline = *cached;
            source = BaselineSource::calibrated;
        }
    }
    double caretX = g.caretRect.minX();
    if (web && hostFaceLike(resolution.provenance) && !g.pixelBaselineOffset && g.hostTextMetrics &&
        g.hostTextMetrics->lineRect && !g.hostTextMetrics->lineRectIsFromTextMarkers && g.lineTextBeforeCaret) {
        if (auto predicted = GhostFontResolver::predictedCaretX(g.hostTextMetrics->lineRect->minX(),
                                                               *g.lineTextBeforeCaret, resolution.font, caretX,
                                                               g.isRightToLeft))
            caretX = *predicted;
    }
    if (!g.isCaretAtEndOfLine) {
        logInlineDeclined(g, resolution, MirrorReason::caretMidLine);
        return {std::nullopt, MirrorReason::caretMidLine};
    }
    const Rect anchor(caretX, g.caretRect.minY(), g.caretRect.width(), g.caretRect.height());
    InlineSession session{textValue, 0, anchor, g, resolution, baseline, source,
                          GhostTextLayout{.rows = {}, .font = resolution.font}};
    auto layout = relayout(session);
    if (!layout) {
        logInlineDeclined(g, resolution, MirrorReason::inlineLayoutUnavailable);
        return {std::nullopt, MirrorReason::inlineLayoutUnavailable};
    }
    session.layout = std::move(*layout);
    renderInline(session);
    if (source == BaselineSource::policy || (calibration && calibration->matchTypeface)) {
        if (auto again = calibrationRequest(g, resolution, policy); again && calibrator_ != nullptr) {
            calibrator_->calibrate(*again, lifetime_.bind([this, g](const HostBaselineCalibrator::Calibration& c) {
                applyCalibration(c, g);
            }));
        }
    }
    return {std::move(session), MirrorReason::caretMidLine};
}

std::optional<GhostTextLayout> OverlayController::relayout(const InlineSession& s) {
    Font display = s.fontResolution.font;
    if (settings_.isGhostTextBold().get()) display = GhostFontResolver::boldFont(display);
    if (settings_.isGhostTextItalic().get()) display = GhostFontResolver::italicFont(display);
    const auto label = settings_.acceptanceHintLabel(s.geometry.bundleIdentifier);
    GhostTextLayout::Input in{.fullText = s.fullText,
                              .consumedUTF16 = s.consumedUTF16,
                              .font = display,
                              .measuringFont = display == s.fontResolution.font
                                                   ? std::nullopt
                                                   : std::optional<Font>(s.fontResolution.font),
                              .anchorTopLeft = {s.anchorCaretRect.minX(), s.anchorCaretRect.maxY()},
                              .boxHeight = s.anchorCaretRect.height(),
                              .baselineOffsetFromTop = s.baselineOffsetFromTop,
                              .linePitch = typefaces_.linePitch(s.geometry, s.fontResolution.font.pointSize()),
                              .wrapBand = wrapBand(s.geometry),
                              .isRightToLeft = s.geometry.isRightToLeft,
                              .allowsMultipleRows = !s.geometry.isSingleLineField && !s.geometry.hasTrailingContent,
                              .keycapWidth = label ? GhostTextPanelView::keycapWidth(*label) : 0};
    return GhostTextLayout::make(in);
}

void OverlayController::renderInline(const InlineSession& session) {
    NonActivatingPanel& panel = ensurePanel();
    if (!ghostViewInstalled_) {
        panel.setContent(ui::Node{});
        ui::setWindowPainter(panel, [this](platform::Canvas& canvas, const ui::Window& window) {
            ghostView_.draw(canvas, window.frame().height());
            ghostView_.setNeedsDisplay(false);
        });
        ghostViewInstalled_ = true;
    }
    const Rect b = grown(session.layout.contentBounds, 4);
    const double x = std::floor(b.minX()), y = std::floor(b.minY());
    const Rect frame(x, y, std::ceil(b.maxX()) - x + 1, std::ceil(b.maxY()) - y + 1);
    if (!frame.isFinite() || !(frame.width() > 0) || !(frame.height() > 0)) {
        logger_.warning("Skipped inline overlay: computed a non-finite frame");
        return;
    }
    ghostView_.setContent(GhostTextPanelView::Content{session.layout, ghostTextColor(session.geometry),
                                                      settings_.acceptanceHintLabel(session.geometry.bundleIdentifier),
                                                      {x, y}, isDarkAppearance()});
    panel.setFrame(frame);
    panel.orderFrontRegardless();
    logInlinePresentation(session, frame);
}

Color OverlayController::ghostTextColor(const SuggestionOverlayGeometry& g) const {
    const double opacity = settings_.ghostTextOpacity().get();
    const bool dark = isDarkAppearance();
    Color c;
    if (g.isCorrection) c = dark ? Color{0.45, 0.85, 0.45, 1} : Color{0.15, 0.6, 0.2, 1};
    else if (auto custom = settings_.customSuggestionTextColorHex().get() ? colorFromHexString(
                                                                               *settings_.customSuggestionTextColorHex().get())
                                                                         : std::nullopt)
        c = *custom;
    else if (auto field = fieldTextColor(g.resolvedFieldStyle)) c = *field;
    else c = Color::gray(dark ? 0.65 : 0.45);
    c.alpha = opacity;
    return c;
}

std::optional<Color> OverlayController::fieldTextColor(const std::optional<ResolvedFieldStyle>& style) {
    if (!style || !style->colorHex) return std::nullopt;
    auto c = colorFromHexString(*style->colorHex);
    if (!c) return std::nullopt;
    const double luminance = 0.299 * c->red + 0.587 * c->green + 0.114 * c->blue;
    if (luminance > 0.06 && luminance < 0.94) return c;
    return std::nullopt;
}

bool OverlayController::isDarkAppearance() const {
    return runtime_.environment().colorScheme == ui::ColorScheme::dark;
}

Rect OverlayController::visibleFrameFor(const Rect& rect) const {
    const auto screens = screens_ ? screens_() : std::vector<DisplayScreen>{};
    const platform::Point mid{rect.midX(), rect.midY()};
    for (const auto& s : screens)
        if (s.frame.contains(mid)) return s.visibleFrame;
    for (const auto& s : screens)
        if (s.frame.intersects(rect)) return s.visibleFrame;
    if (!screens.empty()) return screens.front().visibleFrame;  // the main screen
    return Rect(0, 0, 800, 600);
}

HorizontalBand OverlayController::wrapBand(const SuggestionOverlayGeometry& g) const {
    GhostTextHorizontalRangeInput in;
    in.caretRect = g.caretRect;
    if (classify(g.bundleIdentifier, false) != AppSurfaceClass::codeEditor) in.elementFrame = g.elementFrameRect;
    in.inputFrame = g.inputFrameRect;
    if (g.hostTextMetrics && g.hostTextMetrics->lineRect) in.lineStartX = g.hostTextMetrics->lineRect->minX();
    in.screenVisibleFrame = visibleFrameFor(g.caretRect);
    return ghostTextHorizontalRange(in);
}

std::optional<HostBaselineCalibrator::Request> OverlayController::calibrationRequest(
    const SuggestionOverlayGeometry& g, const OverlayFontResolution& resolution, double policyOffset) {
    if (calibrator_ == nullptr || g.caretQuality == CaretGeometryQuality::estimated) return std::nullopt;
    const Font& font = resolution.font;
    const Provenance p = resolution.provenance;
    if (!g.isWebContentField && hostFaceLike(p) && std::fabs(g.caretRect.height() - font.defaultLineHeight()) <= 1)
        return std::nullopt;
    if (!g.caretRect.isFinite() || !std::isfinite(font.pointSize())) return std::nullopt;
    HostBaselineCalibrator::Request r;
    if (panel_ && panel_->isVisible()) {
        const Rect wide(g.caretRect.minX() - 244, g.caretRect.minY(), g.caretRect.width() + 488, g.caretRect.height());
        if (panel_->frame().intersects(wide)) r.occludedFrom = panel_->frame().minX() - 4;
    }
    const bool styleNamesFace =
        g.resolvedFieldStyle && (g.resolvedFieldStyle->fontName || g.resolvedFieldStyle->fontFamily);
    r.matchTypeface = !styleNamesFace && GhostFontResolver::isSubstituteFace(p);
    if (g.isWebContentField && r.matchTypeface && !isWebBrowser(g.bundleIdentifier))
        r.hostFontNames = typefaces_.candidateFontNames(g.bundleIdentifier);
    r.key = {g.focusedInputIdentityKey, std::llround(g.caretRect.maxY()), std::llround(g.caretRect.height()),
             std::llround(font.pointSize())};
    r.caretRect = g.caretRect;
    if (g.hostTextMetrics && g.hostTextMetrics->lineRect) r.contentLeft = g.hostTextMetrics->lineRect->minX();
    else if (g.elementFrameRect) r.contentLeft = g.elementFrameRect->minX();
    r.policyOffset = policyOffset;
    r.lineText = g.lineTextBeforeCaret;
    r.pointSize = font.pointSize();
    r.sizeIsReported = !GhostFontResolver::isCaretDerived(p);
    r.sizeIsMeasured = p == Provenance::hostSizeScaledSystem || p == Provenance::caretDerivedCalibrated ||
                       p == Provenance::hostFaceScaled || p == Provenance::hostAdvanceFitted;
    r.lineInkWidth = g.pixelLineInkWidth;
    return r;
}

void OverlayController::applyCalibration(const HostBaselineCalibrator::Calibration& calibration,
                                         const SuggestionOverlayGeometry& g) {
    if (presentation_.kind != Presentation::Kind::inlineGhost || !presentation_.session) return;
    InlineSession session = *presentation_.session;
    if (session.geometry.focusedInputIdentityKey != g.focusedInputIdentityKey ||
        session.anchorCaretRect.maxY() != g.caretRect.maxY())
        return;
    bool changed = false;
    if (!session.geometry.pixelBaselineOffset &&
        std::fabs(calibration.baselineOffset - session.baselineOffsetFromTop) > 0.01) {
        session.baselineOffsetFromTop = calibration.baselineOffset;
        session.baselineSource = BaselineSource::calibrated;
        changed = true;
    }
    auto resolution = typefaces_.resolveFont(session.geometry, session.geometry.isWebContentField);
    if (!(resolution.font == session.fontResolution.font)) {
        session.fontResolution = resolution;
        changed = true;
    }
    if (!changed) return;
    auto layout = relayout(session);
    if (!layout) return;
    session.layout = std::move(*layout);
    presentation_.session = session;
    renderInline(session);
}

void OverlayController::hostFontRegistered(const std::string& name) {
    if (presentation_.kind != Presentation::Kind::inlineGhost || !presentation_.geometry) return;
    const auto& style = presentation_.geometry->resolvedFieldStyle;
    if (!style || style->fontName != name) return;
    if (!platform::FontCatalog::shared().font(name, 12)) return;
    auto outcome = attemptInline(presentation_.text, *presentation_.geometry);
    if (outcome.presented) presentation_.session = std::move(outcome.presented);
}

bool OverlayController::advanceInline(const std::string& remaining, const std::string& typed) {
    if (hold_ && hold_->kind == Hold::Kind::pixelCapture && hold_->panelTakenDown) return false;
    if (presentation_.kind != Presentation::Kind::inlineGhost || !presentation_.session) return false;
    InlineSession& live = *presentation_.session;
    const long consumed = live.consumedUTF16;
    const long n = static_cast<long>(text::utf16Length(typed));
    const long total = static_cast<long>(text::utf16Length(live.fullText));
    if (!(n > 0) || !(consumed + n < total)) return false;
    const std::string_view full = live.fullText;
    if (text::substringUTF16(full, {consumed, n}) != typed) return false;
    if (text::dropFirstUTF16(full, static_cast<std::size_t>(consumed + n)) != remaining) return false;
    InlineSession session = live;
    session.consumedUTF16 = consumed + n;
    auto layout = relayout(session);
    if (!layout) return false;
    session.layout = std::move(*layout);
    renderInline(session);
    Rect caret = session.anchorCaretRect;
    for (const auto& row : session.layout.rows)
        if (!row.text.empty()) {
            caret = Rect(row.penX, row.baselineY + session.baselineOffsetFromTop - session.anchorCaretRect.height(),
                         session.anchorCaretRect.width(), session.anchorCaretRect.height());
            break;
        }
    const auto geometry = session.geometry.replacingCaretRect(caret);
    presentation_.session = std::move(session);
    presentation_.text = remaining;
    presentation_.geometry = geometry;
    notifyStateChange();
    return true;
}

// ---- Mirror card -----------------------------------------------------------

void OverlayController::showMirror(const std::string& textValue, const SuggestionOverlayGeometry& g,
                                   MirrorReason reason) {
    NonActivatingPanel& panel = ensurePanel();
    const auto label = settings_.acceptanceHintLabel(g.bundleIdentifier);
    const Rect visible = visibleFrameFor(g.caretRect);
    const std::string card = MirrorOverlayLayout::cardText(textValue);
    std::string prefix(SuggestionSessionReconciler::nextWordChunk(card, settings_.autoAcceptTrailingPunctuation().get()));
    if (!card.starts_with(prefix)) prefix.clear();
    double size = 13;
    if (auto host = typefaces_.hostPointSize(g); host && std::isfinite(*host) && *host > 0) size = *host;
    size = std::max(9.0, size * typefaces_.sizeMultiplier());
    const bool bold = settings_.isGhostTextBold().get();
    const bool italic = settings_.isGhostTextItalic().get();
    auto& catalog = platform::FontCatalog::shared();
    Font body = *catalog.systemFont(size);
    if (bold) body = GhostFontResolver::boldFont(body);
    if (italic) body = GhostFontResolver::italicFont(body);
    Font prefixFont = *catalog.systemFont(size, bold ? platform::FontWeight::heavy() : platform::FontWeight::semibold());
    if (italic) prefixFont = GhostFontResolver::italicFont(prefixFont);
    const double width = platform::TextLine::width(std::string_view(prefix), prefixFont) +
                         platform::TextLine::width(std::string_view(card).substr(prefix.size()), body);
    const auto cardSize = MirrorOverlayLayout::cardSize(width, size, label.has_value());
    const Rect frame = MirrorOverlayLayout::cardFrame(g, reason, cardSize, visible);
    MirrorOverlayLayout layout{frame, size, card, prefix, g.isRightToLeft, bold, italic};
    MirrorOverlayViewModel model;
    model.layout = layout;
    if (const auto& hex = settings_.customSuggestionTextColorHex().get())
        if (auto c = colorFromHexString(*hex)) model.customColor = ui::Color::rgb(c->red, c->green, c->blue);
    model.keycapLabel = label;
    model.opacity = settings_.ghostTextOpacity().get();
    model.isCorrection = g.isCorrection;
    mirrorLayout_ = layout;
    if (ghostViewInstalled_) {
        ui::removeWindowPainter(panel);
        ghostViewInstalled_ = false;
    }
    panel.setContent(MirrorOverlayView(model));
    if (!frame.isFinite()) {
        logger_.warning("Skipped mirror overlay: computed a non-finite frame");
        return;
    }
    panel.setFrame(frame);
    panel.orderFrontRegardless();
    if (logger_.enabled(platform::LogLevel::debug))
        logger_.debug("Mirror card presented",
                      {{"stage", "overlay-present"}, {"mode", "mirror"}, {"mirror_reason", rawValue(reason)},
                       {"caret_x", g.caretRect.minX()}, {"caret_top", g.caretRect.maxY()},
                       {"caret_h", g.caretRect.height()}, {"caret_quality", qualityLabel(g.caretQuality)},
                       {"trailing_content", g.hasTrailingContent}, {"panel_x", frame.minX()},
                       {"panel_y", frame.minY()}});
}

void OverlayController::logInlineDeclined(const SuggestionOverlayGeometry& g, const OverlayFontResolution& r,
                                          MirrorReason reason) {
    if (!logger_.enabled(platform::LogLevel::debug)) return;
    logger_.debug("Inline ghost declined; showing the card",
                  {{"stage", "overlay-inline-declined"}, {"reason", rawValue(reason)},
                   {"end_of_line", g.isCaretAtEndOfLine}, {"font_name", r.font.fontName()},
                   {"trailing_content", g.hasTrailingContent},
                   {"line_pitch_known", g.hostTextMetrics && g.hostTextMetrics->linePitch.has_value()},
                   {"web_field", g.isWebContentField}});
}

void OverlayController::logInlinePresentation(const InlineSession& s, const Rect& panelFrame) {
    if (!logger_.enabled(platform::LogLevel::debug)) return;
    const auto& g = s.geometry;
    const auto& rows = s.layout.rows;
    std::string rendered = s.layout.renderedText();
    rendered = std::string(text::prefixGraphemes(rendered, 40));
    const auto band = wrapBand(g);
    char bandText[64];
    std::snprintf(bandText, sizeof bandText, "%.1f-%.1f", band.lower, band.upper);
    const auto& m = g.hostTextMetrics;
    logger_.debug(
        "Inline ghost presented",
        {{"stage", "overlay-present"}, {"mode", "inline"}, {"font_name", s.fontResolution.font.fontName()},
         {"font_size", s.fontResolution.font.pointSize()}, {"font_provenance", GhostFontResolver::rawValue(s.fontResolution.provenance)},
         {"width_agreement", s.fontResolution.widthAgreement}, {"baseline_offset", s.baselineOffsetFromTop},
         {"baseline_source", rawValue(s.baselineSource)}, {"caret_x", s.anchorCaretRect.minX()},
         {"caret_x_reported", g.caretRect.minX()}, {"caret_top", s.anchorCaretRect.maxY()},
         {"caret_h", s.anchorCaretRect.height()}, {"caret_quality", qualityLabel(g.caretQuality)},
         {"web_field", g.isWebContentField}, {"consumed_utf16", s.consumedUTF16},
         {"rows", static_cast<long long>(rows.size())}, {"remaining_text", rendered},
         {"truncated", s.layout.isTruncated}, {"trailing_content", g.hasTrailingContent},
         {"end_of_line", g.isCaretAtEndOfLine}, {"row0_pen_x", rows.empty() ? 0.0 : rows[0].penX},
         {"row0_baseline_y", rows.empty() ? 0.0 : rows[0].baselineY}, {"panel_x", panelFrame.minX()},
         {"panel_y", panelFrame.minY()}, {"panel_w", panelFrame.width()}, {"panel_h", panelFrame.height()},
         {"has_width_sample", m && m->sampleWidth.has_value()}, {"line_pitch", m && m->linePitch ? *m->linePitch : 0.0},
         {"row_pitch", rows.size() >= 2 ? rows[0].baselineY - rows[1].baselineY : 0.0},
         {"line_left", m && m->lineRect ? m->lineRect->minX() : 0.0},
         {"element_x", g.elementFrameRect ? g.elementFrameRect->minX() : 0.0},
         {"element_w", g.elementFrameRect ? g.elementFrameRect->width() : 0.0}, {"band", std::string(bandText)},
         {"style_size", g.resolvedFieldStyle && g.resolvedFieldStyle->fontPointSize ? *g.resolvedFieldStyle->fontPointSize
                                                                                     : 0.0},
         {"style_name", g.resolvedFieldStyle ? g.resolvedFieldStyle->fontName.value_or("") : std::string()}});
}

}  // namespace dravel

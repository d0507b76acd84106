#pragma once

// The one object that puts suggestions on screen: inline ghost text at the
// caret in the host's typeface, or the popup card where the caret is not
// reliable, in one non-activating panel. Holds a presentation back while
// the host's caret lags the typed text or a pixel measurement of the caret
// runs, places the caret from captured pixels, fades the panel in, advances
// the ghost as the user types it, and publishes what is on screen.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Dravel/overlay/GhostTextLayout.h"
#include "Dravel/overlay/GhostTextPanelView.h"
#include "Dravel/overlay/MirrorOverlayLayout.h"
#include "Dravel/overlay/NonActivatingPanel.h"
#include "Dravel/overlay/OverlayGeometry.h"
#include "Dravel/overlay/OverlayTypefaces.h"
#include "Dravel/overlay/PixelCaretLocator.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/runloop/WorkTicket.h"
#include "Platform/ui/UIRuntime.h"

namespace dravel {

class SuggestionSettingsModel;

class OverlayController final : public SuggestionOverlayControlling {
public:
    enum class BaselineSource { policy, calibrated, pixel };

    struct InlineSession {
        std::string fullText;
        long consumedUTF16 = 0;
        Rect anchorCaretRect;
        SuggestionOverlayGeometry geometry;
        OverlayFontResolution fontResolution;
        double baselineOffsetFromTop = 0;
        BaselineSource baselineSource = BaselineSource::policy;
        GhostTextLayout layout;
    };

    struct InlineOutcome {
        std::optional<InlineSession> presented;
        CompletionRenderMode::MirrorReason declined = CompletionRenderMode::MirrorReason::caretMidLine;
    };

    struct Presentation {
        enum class Kind { hidden, inlineGhost, mirror };
        Kind kind = Kind::hidden;
        std::string reason = "Overlay idle.";  // hidden
        std::optional<InlineSession> session;  // inline
        std::string text;
        std::optional<SuggestionOverlayGeometry> geometry;
        CompletionRenderMode::MirrorReason mirrorReason = CompletionRenderMode::MirrorReason::caretMidLine;
    };

    struct Hold {
        enum class Kind { caretLag, pixelCapture };
        Kind kind = Kind::caretLag;
        std::string text;
        bool panelTakenDown = false;
    };

    struct Dependencies {
        platform::ui::UIRuntime& runtime;
        SuggestionSettingsModel& suggestionSettings;
        OverlayTypefaceResolving& typefaces;
        OverlayBaselineCalibrating* baselineCalibrator = nullptr;
        PixelCaretLocator::Capturer capturer;
        std::function<bool()> screenCapturePermission;
        std::function<std::vector<DisplayScreen>()> screens;
    };

    explicit OverlayController(Dependencies dependencies,
                               platform::Logger logger = platform::Logger("com.dravel.suggestion"));
    ~OverlayController() override;

    // SuggestionOverlayControlling.
    const OverlayState& state() const override { return state_; }
    void setOnStateChange(std::function<void(const OverlayState&)> callback) override {
        onStateChange_ = std::move(callback);
    }
    void showSuggestion(const std::string& text, const SuggestionOverlayGeometry& geometry) override;
    void hide(const std::string& reason) override;
    void prewarm(const FocusedInputContext& context) override;
    bool advanceInline(const std::string& remaining, const std::string& typed) override;
    std::optional<std::string> heldPresentationText() const override;

    // Inspection.
    const Presentation& presentation() const { return presentation_; }
    const std::optional<Hold>& hold() const { return hold_; }
    NonActivatingPanel* panel() const { return panel_.get(); }
    const GhostTextPanelView& ghostView() const { return ghostView_; }
    const std::optional<MirrorOverlayLayout>& mirrorLayout() const { return mirrorLayout_; }
    PixelCaretLocator& pixelCaretLocator() { return *locator_; }

    // Steps, exposed for tests.
    bool caretLagsTypedText(const SuggestionOverlayGeometry& geometry);
    std::optional<PixelCaretLocator::Request> pixelCaretRequest(const SuggestionOverlayGeometry& geometry);
    HorizontalBand wrapBand(const SuggestionOverlayGeometry& geometry) const;
    platform::Color ghostTextColor(const SuggestionOverlayGeometry& geometry) const;
    bool isDarkAppearance() const;
    static std::optional<platform::Color> fieldTextColor(const std::optional<ResolvedFieldStyle>& style);

    static constexpr int panelLevel = 27;

private:
    NonActivatingPanel& ensurePanel();
    std::optional<SuggestionOverlayGeometry> pixelPlacedGeometry(const SuggestionOverlayGeometry& geometry,
                                                                 const std::string& text);
    void presentAfterPixelCapture(const std::string& text, const SuggestionOverlayGeometry& geometry,
                                  platform::WorkTicket::Ticket presentation);
    InlineOutcome attemptInline(const std::string& text, const SuggestionOverlayGeometry& geometry);
    std::optional<GhostTextLayout> relayout(const InlineSession& session);
    void renderInline(const InlineSession& session);
    void showMirror(const std::string& text, const SuggestionOverlayGeometry& geometry,
                    CompletionRenderMode::MirrorReason reason);
    std::optional<HostBaselineCalibrator::Request> calibrationRequest(const SuggestionOverlayGeometry& geometry,
                                                                      const OverlayFontResolution& resolution,
                                                                      double policyOffset);
    void applyCalibration(const HostBaselineCalibrator::Calibration& calibration,
                          const SuggestionOverlayGeometry& geometry);
    void hostFontRegistered(const std::string& name);
    Rect visibleFrameFor(const Rect& rect) const;
    void notifyStateChange();
    void publish(OverlayState state);
    void fadeIn(platform::WorkTicket::Ticket presentation);
    void logInlineDeclined(const SuggestionOverlayGeometry& geometry, const OverlayFontResolution& resolution,
                           CompletionRenderMode::MirrorReason reason);
    void logInlinePresentation(const InlineSession& session, const Rect& panelFrame);

    platform::ui::UIRuntime& runtime_;
    SuggestionSettingsModel& settings_;
    OverlayTypefaceResolving& typefaces_;
    OverlayBaselineCalibrating* calibrator_;
    std::function<std::vector<DisplayScreen>()> screens_;
    platform::Logger logger_;
    std::unique_ptr<PixelCaretLocator> locator_;
    std::unique_ptr<NonActivatingPanel> panel_;
    GhostTextPanelView ghostView_;
    bool ghostViewInstalled_ = false;
    std::optional<MirrorOverlayLayout> mirrorLayout_;
    Presentation presentation_;
    std::optional<Hold> hold_;
    // Each show and hide supersedes the presentation before it.
    platform::WorkTicket presentations_;
    OverlayState state_;
    std::function<void(const OverlayState&)> onStateChange_;
    platform::TimerHandle fadeTimer_;
    platform::Lifetime lifetime_;
};

std::string_view rawValue(OverlayController::BaselineSource source);

}  // namespace dravel

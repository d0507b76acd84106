#include "Dravel/writing/capture/MacroController.h"

#include "Dravel/writing/capture/InlineCaptureField.h"

#include "Platform/foundation/Text.h"

namespace dravel {

namespace text = platform::text;

namespace {

// Query states kept to recognise a snapshot that lags behind the typing.
constexpr std::size_t kRecentQueryLimit = 64;
// Characters before the "/" that place it in the field; also how far a
// snapshot that does not show the "/" yet may run ahead of the one the
// capture opened with.
constexpr std::size_t kContextCharacters = 16;

}  // namespace

MacroController::MacroController(Dependencies dependencies)
    : d_(std::move(dependencies)), idleTimer_(d_.runLoop) {}

MacroController::~MacroController() {
    lifetime_.invalidate();
    endCaptureWatch();
}

void MacroController::start() {
    const platform::LifetimeHandle alive = lifetime_.handle();
    d_.panel.onClick = [this, alive] {
        if (alive.isAlive()) commitIfPossible();
    };
    d_.panel.onClickOutside = [this, alive] {
        if (alive.isAlive()) stop();
    };
    cancellables_ += d_.focusModel.subscribeSnapshot([this, alive](const FocusSnapshot& snapshot) {
        if (alive.isAlive()) handleFocusSnapshot(snapshot);
    });
}

bool MacroController::handle(const CapturedInputEvent& event) {
    if (d_.isEnabled && !d_.isEnabled()) {
        if (isCapturing()) stop();
        pendingDecision_.reset();
        return false;
    }
    const bool wasCapturing = isCapturing();
    const auto key = InlineCaptureKey::classify(event.keyCode, event.characters, event.flags, d_.inputMonitor);
    const bool hasResult = capture_ && capture_->result;
    const MacroTriggerOutcome outcome = machine_.handle(MacroTriggerInput::from(key), hasResult);
    for (const auto& action : outcome.actions) perform(action);
    if (wasCapturing || isCapturing()) {
        pendingDecision_ = InlineCaptureKeyDecision{event.keyCode, outcome.swallow};
        return true;
    }
    pendingDecision_.reset();
    return false;
}

void MacroController::perform(const MacroTriggerAction& action) {
    switch (action.kind) {
        case MacroTriggerAction::Kind::open: beginCapture(); break;
        case MacroTriggerAction::Kind::commit: commitIfPossible(); break;
        case MacroTriggerAction::Kind::cancel: stop(); break;
        case MacroTriggerAction::Kind::updateQuery: updateQuery(action.query); break;
    }
}

void MacroController::updateQuery(const std::string& query) {
    if (!isCapturing() || !capture_) return;
    capture_->result = d_.engine.evaluate(query);
    capture_->query = query;
    recentQueries_.push_back(query);
    if (recentQueries_.size() > kRecentQueryLimit) recentQueries_.pop_front();
    showOrHidePreview();
    restartIdleTimer();
}

void MacroController::beginCapture() {
    const FocusSnapshot& snapshot = d_.focusModel.snapshot();
    if (!acceptsInlineCapture(snapshot)) {
        d_.logger.debug("macro capture aborted at open: no triggerable focus context");
        machine_.state = MacroTriggerState::idle();
        return;
    }
    const FocusedInputSnapshot& input = *snapshot.context;
    capture_ = MacroCaptureSession{input.focusChangeSequence, input.caretRect, {}, std::nullopt};
    openingTail_ = std::string(text::suffixGraphemes(input.precedingText, kContextCharacters));
    recentQueries_ = {std::string()};
    textBeforeSlash_.reset();
    if (d_.mouseMonitors && !mouseMonitor_) {
        const platform::LifetimeHandle alive = lifetime_.handle();
        mouseMonitor_ = d_.mouseMonitors->addGlobalMonitor([this, alive](const platform::ui::MouseDownEvent&) {
            // A press in the host may move its caret: the typed query is no
            // longer known to sit before it.
            if (alive.isAlive() && isCapturing()) stop();
        });
    }
    restartIdleTimer();
    if (onCaptureStateChanged) onCaptureStateChanged();
}

void MacroController::commitIfPossible() {
    if (!capture_ || !capture_->result) {
        stop();
        return;
    }
    const std::string replaced = "/" + capture_->query;
    const long deleteCount = static_cast<long>(text::utf16Length(replaced));
    const std::string insertion = capture_->result->insertionText;
    const std::uint64_t sequence = capture_->focusChangeSequence;
    std::string message = "macro commit deleteUTF16=" + std::to_string(deleteCount);
    if (d_.mayLogTypedText && d_.mayLogTypedText())
        d_.logger.debug(platform::LogMessage::userText(message + " query=\"" + capture_->query + "\""));
    else
        d_.logger.debug(message);
    stop();

    const platform::LifetimeHandle alive = lifetime_.handle();
    d_.runLoop.post([this, alive, replaced, deleteCount, insertion, sequence] {
        if (!alive.isAlive()) return;
        // Type only into the field the query was typed in.
        const FocusSnapshot& now = d_.focusModel.snapshot();
        if (!acceptsInlineCapture(now) || now.context->focusChangeSequence != sequence) {
            d_.logger.debug("macro commit dropped: the focused field changed");
            return;
        }
        (void)d_.inserter.replace(deleteCount, insertion, replaced);
        d_.focusModel.refreshNow();
    });
}

void MacroController::stop() {
    const bool wasCapturing = isCapturing();
    machine_.state = MacroTriggerState::idle();
    capture_.reset();
    pendingDecision_.reset();
    idleTimer_.cancel();
    endCaptureWatch();
    d_.panel.hide();
    if (wasCapturing && onCaptureStateChanged) onCaptureStateChanged();
}

void MacroController::handleFocusSnapshot(const FocusSnapshot& snapshot) {
    if (!isCapturing() || !capture_) return;
    if (!snapshot.context || snapshot.context->isSecure ||
        snapshot.context->focusChangeSequence != capture_->focusChangeSequence) {
        stop();
        return;
    }
    if (!caretStaysAfterQuery(*snapshot.context)) {
        d_.logger.debug("macro capture cancelled: the caret moved");
        stop();
        return;
    }
    capture_->caretRect = snapshot.context->caretRect;
    showOrHidePreview();
}

// Whether a snapshot of the capture's field still has the caret right after
// the typed "/" and query. Snapshots may lag behind the keys, so any recent
// state of the query counts, and before the host shows the "/" at all the
// text before the caret may only have grown by a few characters. Once the
// "/" has been seen, the characters before it must stay the same: the same
// query elsewhere in the field is another place. Offsets cannot tell this
// apart, as a snapshot holds a window of the field's text.
bool MacroController::caretStaysAfterQuery(const FocusedInputSnapshot& input) {
    if (input.selection.length != 0) return false;
    const std::string_view preceding = input.precedingText;
    for (auto it = recentQueries_.rbegin(); it != recentQueries_.rend(); ++it) {
        const std::string typed = "/" + *it;
        if (!preceding.ends_with(typed)) continue;
        const std::string_view context =
            text::suffixGraphemes(preceding.substr(0, preceding.size() - typed.size()), kContextCharacters);
        if (!textBeforeSlash_) {
            textBeforeSlash_ = std::string(context);
            return true;
        }
        // Either side may be cut short by the start of the field's text.
        const std::string_view seen = *textBeforeSlash_;
        if (seen.size() >= context.size() ? seen.ends_with(context) : context.ends_with(seen)) return true;
    }
    if (textBeforeSlash_) return false;
    for (std::size_t dropped = 0; dropped <= kContextCharacters; ++dropped) {
        const std::string_view kept = text::dropLastGraphemes(preceding, dropped);
        if (kept.ends_with(openingTail_)) return true;
        if (kept.empty()) break;
    }
    return false;
}

void MacroController::showOrHidePreview() {
    if (capture_ && capture_->result) {
        d_.panel.show(capture_->result->previewText, d_.acceptKeyLabel ? d_.acceptKeyLabel() : std::nullopt,
                      capture_->caretRect);
    } else {
        d_.panel.hide();
    }
}

void MacroController::restartIdleTimer() {
    const platform::LifetimeHandle alive = lifetime_.handle();
    idleTimer_.restart([this, alive] {
        if (alive.isAlive()) stop();
    });
}

void MacroController::endCaptureWatch() {
    if (mouseMonitor_ && d_.mouseMonitors) d_.mouseMonitors->removeMonitor(*mouseMonitor_);
    mouseMonitor_.reset();
}

}  // namespace dravel

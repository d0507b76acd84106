#include "Dravel/writing/capture/EmojiPickerController.h"

#include "Dravel/writing/capture/InlineCaptureField.h"

#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace text = platform::text;

namespace {

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

EmojiPickerController::EmojiPickerController(Dependencies dependencies)
    : d_(std::move(dependencies)), idleTimer_(d_.runLoop) {}

EmojiPickerController::~EmojiPickerController() { lifetime_.invalidate(); }

void EmojiPickerController::start() {
    const platform::LifetimeHandle alive = lifetime_.handle();
    d_.panel.onSelectIndex = [this, alive](int index) {
        if (!alive.isAlive()) return;
        if (capture_) capture_->selectedIndex = index;
        commitSelectedMatch();
    };
    d_.panel.onClickOutside = [this, alive] {
        if (alive.isAlive()) stop();
    };
    cancellables_ += d_.focusModel.subscribeSnapshot([this, alive](const FocusSnapshot& snapshot) {
        if (alive.isAlive()) handleFocusSnapshot(snapshot);
    });
}

bool EmojiPickerController::handle(const CapturedInputEvent& event) {
    if (d_.isEnabled && !d_.isEnabled()) {
        if (isCapturing()) stop();
        pendingDecision_.reset();
        return false;
    }
    const bool wasCapturing = isCapturing();
    const auto key = InlineCaptureKey::classify(event.keyCode, event.characters, event.flags, d_.inputMonitor);
    const int matchCount = capture_ ? static_cast<int>(capture_->matches.size()) : 0;
    const EmojiTriggerOutcome outcome = machine_.handle(EmojiTriggerInput::from(key), matchCount);
    for (const auto& action : outcome.actions) perform(action);
    if (wasCapturing || isCapturing()) {
        pendingDecision_ = InlineCaptureKeyDecision{event.keyCode, outcome.consume};
        return true;
    }
    pendingDecision_.reset();
    return false;
}

void EmojiPickerController::perform(const EmojiTriggerAction& action) {
    switch (action.kind) {
        case EmojiTriggerAction::Kind::updateQuery: updateQuery(action.query); break;
        case EmojiTriggerAction::Kind::moveSelection: moveSelection(action.move); break;
        case EmojiTriggerAction::Kind::commit:
            if (action.mode == EmojiCommitMode::key) commitSelectedMatch();
            else commitClosingColon();
            break;
        case EmojiTriggerAction::Kind::open: beginCapture(); break;
        case EmojiTriggerAction::Kind::cancel: stop(); break;
    }
}

void EmojiPickerController::updateQuery(const std::string& query) {
    if (!isCapturing() || !capture_) return;
    capture_->matches = matches(query);
    capture_->query = query;
    capture_->selectedIndex = 0;
    d_.panel.show(capture_->query, capture_->matches, capture_->selectedIndex, capture_->caretRect);
    restartIdleTimer();
}

void EmojiPickerController::moveSelection(EmojiSelectionMove move) {
    if (!capture_ || capture_->matches.empty()) return;
    const int n = static_cast<int>(capture_->matches.size());
    const int s = capture_->selectedIndex;
    capture_->selectedIndex = move == EmojiSelectionMove::next ? (s + 1) % n : (s + n - 1) % n;
    d_.panel.updateSelection(capture_->selectedIndex);
    restartIdleTimer();
}

void EmojiPickerController::beginCapture() {
    const FocusSnapshot& snapshot = d_.focusModel.snapshot();
    if (!acceptsInlineCapture(snapshot)) {
        d_.logger.debug("emoji capture aborted at open: no triggerable focus context");
        machine_.state = EmojiTriggerState::idle();
        return;
    }
    const FocusedInputSnapshot& input = *snapshot.context;
    const std::uint64_t sequence = input.focusChangeSequence;
    const platform::Rect caret = input.caretRect;
    auto list = matches({});
    capture_ = EmojiCaptureSession{sequence, caret, {}, std::move(list), 0};
    d_.panel.show(capture_->query, capture_->matches, capture_->selectedIndex, capture_->caretRect);
    restartIdleTimer();
    if (onCaptureStateChanged) onCaptureStateChanged();
    if (capture_) d_.logger.debug("emoji capture opened matches=" + std::to_string(capture_->matches.size()));
}

void EmojiPickerController::commitSelectedMatch() {
    if (capture_ && capture_->selectedIndex >= 0 &&
        capture_->selectedIndex < static_cast<int>(capture_->matches.size())) {
        const EmojiMatch match = capture_->matches[static_cast<std::size_t>(capture_->selectedIndex)];
        const std::string typed = ":" + capture_->query;
        const std::uint64_t sequence = capture_->focusChangeSequence;
        recordUse(match);
        logTyped("emoji commit (key)", " glyph=" + match.displayGlyph + " query=" + inQuotes(capture_->query));
        stop();
        scheduleReplacement(match.displayGlyph, typed, sequence);
        return;
    }
    logTyped("emoji commit (key) skipped: no selectable match",
             " query=" + inQuotes(capture_ ? capture_->query : std::string()));
    stop();
}

void EmojiPickerController::commitClosingColon() {
    if (!capture_) {
        stop();
        return;
    }
    const std::string query = capture_->query;
    const std::uint64_t sequence = capture_->focusChangeSequence;
    const auto match = closingColonMatch(query);
    stop();
    if (!match) return;
    recordUse(*match);
    scheduleReplacement(match->displayGlyph, ":" + query + ":", sequence);
}

void EmojiPickerController::recordUse(const EmojiMatch& match) {
    if (!match.entry.aliases.empty() && d_.recordEmojiUsage) d_.recordEmojiUsage(match.entry.aliases.front());
}

void EmojiPickerController::scheduleReplacement(std::string glyph, std::string typed, std::uint64_t sequence) {
    const platform::LifetimeHandle alive = lifetime_.handle();
    d_.runLoop.post([this, alive, glyph = std::move(glyph), typed = std::move(typed), sequence] {
        if (alive.isAlive()) replaceEmojiQuery(glyph, typed, sequence);
    });
}

// Deletes exactly what was typed for the capture, and only while the field
// still ends with it: a field edited, a caret moved or another field focused
// meanwhile keeps its text.
void EmojiPickerController::replaceEmojiQuery(const std::string& glyph, const std::string& typed,
                                              std::uint64_t sequence) {
    d_.focusModel.refreshNow();
    const FocusSnapshot& now = d_.focusModel.snapshot();
    const bool sameField = acceptsInlineCapture(now) && now.context->focusChangeSequence == sequence;
    if (!sameField || now.context->selection.length != 0 || !now.context->precedingText.ends_with(typed)) {
        d_.logger.debug("emoji replace cancelled: the field does not end with the typed query");
        return;
    }
    const long deleteCount = static_cast<long>(text::utf16Length(typed));
    logTyped("emoji replace deleteUTF16=" + std::to_string(deleteCount), " glyph=" + glyph);
    (void)d_.inserter.replace(deleteCount, glyph, typed);
    d_.focusModel.refreshNow();
}

std::vector<EmojiMatch> EmojiPickerController::matches(const std::string& query) {
    const EmojiUsageSnapshot usage = d_.emojiUsage ? d_.emojiUsage() : EmojiUsageSnapshot{};
    if (!cachedMatcher_ && d_.matcherProvider) cachedMatcher_ = d_.matcherProvider();
    if (!cachedMatcher_) return {};
    auto list = query.empty() ? cachedMatcher_->defaultMatches(usage.recentAliases, matchLimit)
                              : cachedMatcher_->matches(query, usage, matchLimit);
    const EmojiVariantPreferences preferences = d_.emojiPreferences ? d_.emojiPreferences() : EmojiVariantPreferences{};
    return EmojiVariants::apply(list, preferences);
}

std::optional<EmojiMatch> EmojiPickerController::closingColonMatch(const std::string& query) {
    if (query.empty()) return std::nullopt;
    const auto list = matches(query);
    if (list.empty()) return std::nullopt;
    const std::string lower = EmojiMatcher::normalizedQuery(query);
    for (const auto& match : list) {
        const auto& aliases = match.entry.aliases;
        if (std::find(aliases.begin(), aliases.end(), lower) != aliases.end()) return match;
    }
    return list.front();
}

void EmojiPickerController::stop() {
    const bool wasCapturing = isCapturing();
    machine_.state = EmojiTriggerState::idle();
    capture_.reset();
    pendingDecision_.reset();
    idleTimer_.cancel();
    d_.panel.hide();
    if (wasCapturing && onCaptureStateChanged) onCaptureStateChanged();
}

void EmojiPickerController::handleFocusSnapshot(const FocusSnapshot& snapshot) {
    if (!isCapturing() || !capture_) return;
    if (!snapshot.context || snapshot.context->isSecure ||
        snapshot.context->focusChangeSequence != capture_->focusChangeSequence) {
        d_.logger.debug("emoji capture cancelled: focus changed during capture");
        stop();
        return;
    }
    capture_->caretRect = snapshot.context->caretRect;
    d_.panel.show(capture_->query, capture_->matches, capture_->selectedIndex, capture_->caretRect);
}

void EmojiPickerController::restartIdleTimer() {
    const platform::LifetimeHandle alive = lifetime_.handle();
    idleTimer_.restart([this, alive] {
        if (alive.isAlive()) stop();
    });
}

void EmojiPickerController::logTyped(const std::string& message, const std::string& typedPart) const {
    if (d_.mayLogTypedText && d_.mayLogTypedText())
        d_.logger.debug(platform::LogMessage::userText(message + typedPart));
    else
        d_.logger.debug(message);
}

}  // namespace dravel

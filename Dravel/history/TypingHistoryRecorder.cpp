#include "Dravel/history/TypingHistoryRecorder.h"

#include "Dravel/prompt/SurfaceContext.h"
#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace {

bool hasEnoughText(std::string_view text, std::size_t minimum) {
    const std::string_view trimmed = platform::text::trimming(text, &platform::text::isWhiteSpaceScalar);
    return trimmed.size() >= minimum && platform::text::graphemeCount(trimmed) >= minimum;
}

}  // namespace

std::string TypingHistoryRecorder::fieldKey(const FocusedInputSnapshot& field) {
    return field.bundleIdentifier + "|" + std::to_string(field.processIdentifier) + "|" + field.elementIdentifier;
}

bool TypingHistoryRecorder::repeatsActiveText(const FocusedInputSnapshot& field) const {
    if (!active_) return false;
    const std::string& raw = active_->rawText;
    return raw.size() == field.precedingText.size() + field.trailingText.size() && raw.starts_with(field.precedingText) &&
           std::string_view(raw).substr(field.precedingText.size()) == field.trailingText &&
           active_->fieldKey == fieldKey(field);
}

bool TypingHistoryRecorder::continueActive(const FocusedInputSnapshot& field) {
    if (!active_ || active_->fieldKey != fieldKey(field)) return false;
    std::string text = field.precedingText + field.trailingText;
    if (shouldSplit(*active_, text, field)) return false;
    active_->rawText = std::move(text);
    active_->rawTypedLength = static_cast<std::int64_t>(platform::text::graphemeCount(field.precedingText));
    active_->windowTitle = field.windowTitle;
    return true;
}

void TypingHistoryRecorder::start(const FocusedInputSnapshot& field, platform::WallTime now) {
    const std::string key = fieldKey(field);
    std::string text = field.precedingText + field.trailingText;
    const auto typed = static_cast<std::int64_t>(platform::text::graphemeCount(field.precedingText));
    if (auto it = recent_.find(key); it != recent_.end() && platform::text::hasGraphemePrefix(text, it->second.rawText)) {
        ActiveRecording resumed = it->second;
        resumed.rawText = std::move(text);
        resumed.rawTypedLength = typed;
        resumed.windowTitle = field.windowTitle;
        active_ = std::move(resumed);
        return;
    }
    active_ = ActiveRecording{key,
                              platform::Uuid::random(),
                              field.bundleIdentifier,
                              SurfaceContext::normalizedDomain(field.focusedURLString),
                              typingHistoryDate(now),
                              std::move(text),
                              typed,
                              field.windowTitle};
}

bool TypingHistoryRecorder::shouldSplit(const ActiveRecording& recording, std::string_view newText,
                                        const FocusedInputSnapshot& field) const {
    if (!hasEnoughText(recording.rawText, kShortestText)) {
        auto it = recent_.find(recording.fieldKey);
        if (it == recent_.end() || it->second.recordID == recording.recordID) return false;
        return platform::text::hasGraphemePrefix(newText, it->second.rawText);
    }
    if (platform::text::utf16Length(field.precedingText) < kLongDocumentUTF16) return !isLikelyEdit(recording.rawText, newText);
    if (recording.windowTitle == field.windowTitle) return false;
    return !containsSampledText(recording.rawText, newText);
}

bool TypingHistoryRecorder::isLikelyEdit(std::string_view from, std::string_view to) {
    std::size_t prefix = 0;
    const std::size_t shorter = std::min(from.size(), to.size());
    while (prefix < shorter && from[prefix] == to[prefix]) ++prefix;
    std::size_t suffix = 0;
    const std::size_t limit = shorter - prefix;
    while (suffix < limit && from[from.size() - 1 - suffix] == to[to.size() - 1 - suffix]) ++suffix;
    return 2 * (prefix + suffix) >= from.size();
}

bool TypingHistoryRecorder::containsSampledText(std::string_view old, std::string_view text) {
    const std::size_t n = platform::text::graphemeCount(old);
    if (n <= kWholeComparisonCharacters) return text.find(old) != std::string_view::npos;
    for (std::size_t quarter = 1; quarter <= 3; ++quarter) {
        const std::size_t start = quarter * (n - kSampleCharacters) / 4;
        const std::string_view sample = platform::text::substringGraphemes(old, start, kSampleCharacters);
        if (text.find(sample) != std::string_view::npos) return true;
    }
    return false;
}

TypingHistoryRecorder::SyncResult TypingHistoryRecorder::sync(std::vector<TypingHistoryRecord>& records,
                                                              const SensitiveTextRedactor& redactor,
                                                              platform::WallTime now) const {
    if (!active_) return SyncResult::unchanged;
    const std::size_t typedCount = static_cast<std::size_t>(std::max<std::int64_t>(0, active_->rawTypedLength));
    const std::string_view typed = platform::text::prefixGraphemes(active_->rawText, typedCount);
    const std::string_view rest = std::string_view(active_->rawText).substr(typed.size());
    auto sanitized = redactor.sanitizedHistoryText(typed, rest);
    // Text that cannot be redacted is never stored.
    if (!sanitized) return SyncResult::unchanged;
    auto existing = std::find_if(records.begin(), records.end(),
                                 [&](const TypingHistoryRecord& r) { return r.id == active_->recordID; });
    if (!hasEnoughText(sanitized->text, kShortestText)) {
        if (existing == records.end()) return SyncResult::unchanged;
        records.erase(existing);
        return SyncResult::changed;
    }
    const std::int64_t typedLength = std::max<std::int64_t>(0, sanitized->typedLength);
    if (existing == records.end()) {
        TypingHistoryRecord record;
        record.id = active_->recordID;
        record.bundleIdentifier = active_->bundleIdentifier;
        record.domain = active_->domain;
        record.createdAt = active_->createdAt;
        record.updatedAt = typingHistoryDate(now);
        record.text = std::move(sanitized->text);
        record.source = TypingHistoryRecord::Source::recorded;
        record.typedLength = typedLength;
        records.push_back(std::move(record));
        return SyncResult::appended;
    }
    if (existing->text == sanitized->text && existing->typedLength == typedLength) return SyncResult::unchanged;
    existing->text = std::move(sanitized->text);
    existing->typedLength = typedLength;
    existing->updatedAt = typingHistoryDate(now);
    return SyncResult::changed;
}

void TypingHistoryRecorder::retireActive() {
    if (!active_) return;
    if (hasEnoughText(active_->rawText, kShortestText)) {
        recent_[active_->fieldKey] = *active_;
        if (recent_.size() > kMostRemembered) {
            auto oldest = std::min_element(recent_.begin(), recent_.end(), [](const auto& a, const auto& b) {
                return a.second.createdAt < b.second.createdAt;
            });
            recent_.erase(oldest);
        }
    }
    active_.reset();
}

std::optional<platform::Uuid> TypingHistoryRecorder::forgetApplication(const std::string& bundleIdentifier) {
    std::erase_if(recent_, [&](const auto& entry) { return entry.second.bundleIdentifier == bundleIdentifier; });
    if (!active_ || active_->bundleIdentifier != bundleIdentifier) return std::nullopt;
    const platform::Uuid id = active_->recordID;
    active_.reset();
    return id;
}

void TypingHistoryRecorder::clear() {
    active_.reset();
    recent_.clear();
}

}  // namespace dravel

#pragma once

#include "Dravel/focus/AXTextGeometryResolver.h"
#include "Dravel/focus/FocusCandidateSearch.h"
#include "Dravel/focus/FocusRecords.h"
#include "Dravel/focus/DeepCaretSearch.h"
#include "Dravel/focus/FieldStyleCache.h"
#include "Dravel/focus/FocusSessionScopedCache.h"
#include "Dravel/focus/HostTextMetricsCache.h"
#include "Dravel/focus/LineEdgeLookup.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/runloop/Clock.h"
#include "Platform/workspace/Workspace.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace dravel {

// The texts that name a field, read at one moment.
struct FieldLabelReading {
    platform::MonotonicTime readAt;
    std::vector<std::optional<std::string>> labels;
    std::optional<std::string> domIdentifier;
};

// The text window around a selection: at most 4096 UTF-16 units on each
// side, widened to whole composed characters. A view of the text it was cut
// from.
struct TextWindow {
    std::string_view text;
    long location = 0;
    long length = 0;
    friend bool operator==(const TextWindow&, const TextWindow&) = default;
};
TextWindow textWindow(std::string_view text, long location, long length);

// Turns the focused element of the frontmost application into a focus
// snapshot: finds the element that really holds the text, reads the text
// around the caret, picks the caret rectangle and gives the verdict. Its
// caches live as long as it does and are scoped to the focus session.
class FocusSnapshotResolver {
public:
    static constexpr long textWindowSide = kFocusedTextWindowUTF16Units;
    static constexpr std::string_view perDomainDisableKey = "dravelPerDomainDisableEnabled";

    FocusSnapshotResolver(platform::Accessibility& accessibility, ScreenCoordinates& screens,
                          const SystemFontMetrics& fonts, const platform::Clock& clock,
                          const platform::UserDefaults* defaults = nullptr);

    FocusSnapshot resolveSnapshot(const AXUIElement& focusedElement, const platform::RunningApplication& application,
                                  std::uint64_t focusChangeSequence);

    // The candidate search, exposed for tests.
    AXFocusCandidate candidateSnapshot(const AXUIElement& element, const std::string& bundleIdentifier,
                                       std::uint64_t focusChangeSequence, const FocusedReading& focusedReading);
    std::optional<AXFocusCandidate> winner(const std::vector<AXUIElement>& candidates,
                                           const std::string& bundleIdentifier, std::uint64_t focusChangeSequence,
                                           const FocusedReading& focusedReading,
                                           std::optional<FocusCapabilityCandidateEvaluation>& bestPartial);

    // The verdicts.
    std::optional<std::string> blockedReason(const AXFocusCandidate& candidate, const std::string& bundleIdentifier,
                                             TextRange selection, TextRange rawSelection,
                                             std::uint64_t focusChangeSequence);
    FieldLabelReading readFieldLabels(const AXFocusCandidate& candidate, std::uint64_t focusChangeSequence);

    // Where debug mode writes its Accessibility tree dumps (the Desktop).
    void setTreeDumpDirectory(std::optional<std::filesystem::path> directory) {
        treeDumpDirectory_ = std::move(directory);
    }
    // The key of the element dumped last, for the life of the process.
    static std::optional<std::string>& lastDumpedElementKey();

    // Forgets the static-text walk so the next capture reads the runs afresh.
    void invalidateStaticTextRunWalk() { staticRunWalkThrottle_.reset(); }

private:
    bool isInsideWebArea(const AXFocusCandidate& candidate, std::uint64_t focusChangeSequence);

    platform::Accessibility& accessibility_;
    ScreenCoordinates& screens_;
    const platform::Clock& clock_;
    const platform::UserDefaults* defaults_;
    AXTextGeometryResolver geometry_;

    AXTextGeometryResolver::WalkThrottle staticRunWalkThrottle_;
    FocusSessionScopedCache<bool> secureFieldVerdictCache_;
    FocusSessionScopedCache<bool> terminalDetectionCache_;
    FocusSessionScopedCache<bool> webAreaAncestryCache_;
    FocusSessionScopedCache<FieldLabelReading> fieldLabelCache_;
    LineContentEdgesLookup lineContentEdges_;
    FieldStyleCache fieldStyleCache_;
    HostTextMetricsSource hostTextMetrics_;
    DeepCaretSearch deepSearch_;
    std::optional<std::filesystem::path> treeDumpDirectory_;
    FocusSessionWalkThrottle<std::optional<CaretGeometryResult>> deepWalkThrottle_;
};

}  // namespace dravel

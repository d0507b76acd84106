#include "Dravel/suggestion/WorkAheadPolicy.h"

#include <string_view>

namespace dravel {

namespace {
constexpr std::string_view kSpeculativePrefetchDisabledKey = "dravelSpeculativePrefetchDisabled";
constexpr std::string_view kContinuationPrefetchDisabledKey = "dravelContinuationPrefetchDisabled";
}  // namespace

bool WorkAheadPolicy::speculativePrefetchDisabled() const {
    return userDefaults_.boolValue(kSpeculativePrefetchDisabledKey);
}

bool WorkAheadPolicy::continuationPrefetchDisabled() const {
    return userDefaults_.boolValue(kContinuationPrefetchDisabledKey);
}

bool WorkAheadPolicy::predictsWhileTyping() const { return settings_.predictAheadWhileTyping && engineWorksAhead(); }

bool WorkAheadPolicy::fieldForbids(const FocusedInputSnapshot& field, const FocusSnapshot& current) {
    if (field.isSecure) return true;
    if (current.capability.kind != FocusCapability::Kind::supported) return true;
    return current.context && current.context->isSecure;
}

}  // namespace dravel

#include "Platform/accessibility/AXValue.h"

namespace dravel::platform {

std::string_view toString(AXError error) {
    switch (error) {
        case AXError::success: return "success";
        case AXError::failure: return "failure";
        case AXError::illegalArgument: return "illegalArgument";
        case AXError::invalidUIElement: return "invalidUIElement";
        case AXError::cannotComplete: return "cannotComplete";
        case AXError::timedOut: return "timedOut";
        case AXError::attributeUnsupported: return "attributeUnsupported";
        case AXError::parameterizedAttributeUnsupported: return "parameterizedAttributeUnsupported";
        case AXError::actionUnsupported: return "actionUnsupported";
        case AXError::noValue: return "noValue";
        case AXError::apiDisabled: return "apiDisabled";
        case AXError::notImplemented: return "notImplemented";
    }
    return "failure";
}

std::string description(AXError error) {
    switch (error) {
        case AXError::success: return "The request succeeded.";
        case AXError::failure: return "The application could not answer the request.";
        case AXError::illegalArgument: return "The request had an invalid argument.";
        case AXError::invalidUIElement: return "The element no longer exists.";
        case AXError::cannotComplete: return "The application could not complete the request.";
        case AXError::timedOut: return "The application did not answer in time.";
        case AXError::attributeUnsupported: return "The element does not support this attribute.";
        case AXError::parameterizedAttributeUnsupported:
            return "The element does not support this parameterized attribute.";
        case AXError::actionUnsupported: return "The element does not support this action.";
        case AXError::noValue: return "The attribute has no value.";
        case AXError::apiDisabled: return "Accessibility access is not allowed for this application.";
        case AXError::notImplemented: return "The application does not implement Accessibility.";
    }
    return "The application could not answer the request.";
}

std::uint64_t AXElement::hash() const {
    // A fixed mix of the identity (splitmix64): stable within a run.
    std::uint64_t z = identity() + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

bool operator==(const AXArray& a, const AXArray& b) { return a.items == b.items; }
bool operator==(const AXDictionary& a, const AXDictionary& b) { return a.entries == b.entries; }

const AXAttributeValue* AXDictionary::find(std::string_view key) const {
    for (const auto& [k, v] : entries) {
        if (k == key) return &v;
    }
    return nullptr;
}

const AXDictionary* AXAttributedString::attributes(long index) const {
    for (const auto& run : runs) {
        if (run.range.contains(index)) return &run.attributes;
    }
    return nullptr;
}

AXAttributeValue AXAttributeValue::elements(const std::vector<AXElement>& list) {
    AXArray array;
    array.items.reserve(list.size());
    for (const auto& e : list) array.items.emplace_back(e);
    return array;
}

AXAttributeValue AXAttributeValue::strings(const std::vector<std::string>& list) {
    AXArray array;
    array.items.reserve(list.size());
    for (const auto& s : list) array.items.emplace_back(s);
    return array;
}

}  // namespace dravel::platform

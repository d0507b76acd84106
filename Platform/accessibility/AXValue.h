#pragma once

#include "Platform/foundation/Geometry.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dravel::platform {

// The errors of the Accessibility API.
enum class AXError {
    success,
    failure,
    illegalArgument,
    invalidUIElement,
    cannotComplete,
    timedOut,
    attributeUnsupported,
    parameterizedAttributeUnsupported,
    actionUnsupported,
    noValue,
    apiDisabled,
    notImplemented,
};

std::string_view toString(AXError error);
// The result of a call that failed with ERROR.
inline std::unexpected<AXError> axFailure(AXError error) { return std::unexpected(error); }
// A sentence for the user.
std::string description(AXError error);

// The identity behind an element reference. Copies of an `AXElement` share
// it (and so their messaging time-out); the same user-interface object read
// twice gives two references that compare equal and hash alike.
struct AXElementHandle {
    std::uint64_t identity = 0;
    std::int32_t processIdentifier = 0;
    // Seconds; 0 means the default (the process-wide one set on the
    // system-wide element, else the platform's own).
    float messagingTimeout = 0;
    // The backend's own object behind the element, held while some copy of
    // the element lives (none for the system-wide element).
    std::shared_ptr<void> native;
};

// A reference to an element of another application's user interface (or the
// system-wide element, or an application element).
class AXElement {
public:
    AXElement() = default;
    explicit AXElement(std::shared_ptr<AXElementHandle> handle) : handle_(std::move(handle)) {}

    bool isValid() const { return handle_ != nullptr; }
    std::uint64_t identity() const { return handle_ ? handle_->identity : 0; }
    // Stable within one run; equal elements hash alike.
    std::uint64_t hash() const;
    const std::shared_ptr<AXElementHandle>& handle() const { return handle_; }

    friend bool operator==(const AXElement& a, const AXElement& b) { return a.identity() == b.identity(); }

private:
    std::shared_ptr<AXElementHandle> handle_;
};

struct AXNumber {
    double value = 0;
    bool isBoolean = false;
    friend bool operator==(const AXNumber&, const AXNumber&) = default;
};

struct AXURL {
    std::string absoluteString;
    friend bool operator==(const AXURL&, const AXURL&) = default;
};

// A Core Graphics colour. `convertibleToSRGB` is false for colours of a
// space that has no sRGB conversion (patterns).
struct AXColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool convertibleToSRGB = true;
    friend bool operator==(const AXColor&, const AXColor&) = default;
};

// A font object as found in attributed strings of the application kit.
struct AXFontObject {
    std::string fontName;
    std::optional<std::string> familyName;
    double pointSize = 0;
    friend bool operator==(const AXFontObject&, const AXFontObject&) = default;
};

// An opaque position in an element's text; only ever passed back.
struct AXTextMarker {
    std::uint64_t source = 0;
    std::int64_t offset = 0;
    friend bool operator==(const AXTextMarker&, const AXTextMarker&) = default;
};

struct AXTextMarkerRange {
    AXTextMarker start;
    AXTextMarker end;
    friend bool operator==(const AXTextMarkerRange&, const AXTextMarkerRange&) = default;
};

class AXAttributeValue;

struct AXArray {
    std::vector<AXAttributeValue> items;
    friend bool operator==(const AXArray&, const AXArray&);
};

struct AXDictionary {
    std::vector<std::pair<std::string, AXAttributeValue>> entries;
    const AXAttributeValue* find(std::string_view key) const;
    friend bool operator==(const AXDictionary&, const AXDictionary&);
};

// Text with attributes per run; run ranges are UTF-16 ranges of `string`.
struct AXAttributedString {
    struct Run {
        TextRange range;
        AXDictionary attributes;
        friend bool operator==(const Run&, const Run&) = default;
    };
    std::string string;
    std::vector<Run> runs;
    // The attributes in force at a UTF-16 index (empty when none).
    const AXDictionary* attributes(long index) const;
    friend bool operator==(const AXAttributedString&, const AXAttributedString&) = default;
};

// One value of an attribute or a parameter. Points, sizes, rectangles and
// ranges are the API's wrapped geometry values.
class AXAttributeValue {
public:
    using Storage = std::variant<std::string, AXAttributedString, AXNumber, AXURL, AXElement, AXArray, AXDictionary,
                                 Point, Size, Rect, TextRange, AXTextMarker, AXTextMarkerRange, AXColor, AXFontObject>;

    AXAttributeValue() : storage_(std::string()) {}
    AXAttributeValue(std::string s) : storage_(std::move(s)) {}
    AXAttributeValue(const char* s) : storage_(std::string(s)) {}
    AXAttributeValue(AXAttributedString s) : storage_(std::move(s)) {}
    AXAttributeValue(AXNumber n) : storage_(n) {}
    AXAttributeValue(AXURL u) : storage_(std::move(u)) {}
    AXAttributeValue(AXElement e) : storage_(std::move(e)) {}
    AXAttributeValue(AXArray a) : storage_(std::move(a)) {}
    AXAttributeValue(AXDictionary d) : storage_(std::move(d)) {}
    AXAttributeValue(Point p) : storage_(p) {}
    AXAttributeValue(Size s) : storage_(s) {}
    AXAttributeValue(Rect r) : storage_(r) {}
    AXAttributeValue(TextRange r) : storage_(r) {}
    AXAttributeValue(AXTextMarker m) : storage_(m) {}
    AXAttributeValue(AXTextMarkerRange r) : storage_(r) {}
    AXAttributeValue(AXColor c) : storage_(c) {}
    AXAttributeValue(AXFontObject f) : storage_(std::move(f)) {}

    static AXAttributeValue number(double v) { return AXNumber{v, false}; }
    static AXAttributeValue boolean(bool v) { return AXNumber{v ? 1.0 : 0.0, true}; }
    static AXAttributeValue elements(const std::vector<AXElement>& list);
    static AXAttributeValue strings(const std::vector<std::string>& list);

    template <typename T>
    const T* get() const {
        return std::get_if<T>(&storage_);
    }
    // Moves the stored value out when it is a T (absent otherwise); for
    // large replies such as a long "AXValue" that the caller keeps.
    template <typename T>
    std::optional<T> take() && {
        if (T* p = std::get_if<T>(&storage_)) return std::move(*p);
        return std::nullopt;
    }
    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(storage_);
    }
    const Storage& storage() const { return storage_; }

    friend bool operator==(const AXAttributeValue&, const AXAttributeValue&) = default;

private:
    Storage storage_;
};

}  // namespace dravel::platform

template <>
struct std::hash<dravel::platform::AXElement> {
    std::size_t operator()(const dravel::platform::AXElement& e) const noexcept { return e.hash(); }
};

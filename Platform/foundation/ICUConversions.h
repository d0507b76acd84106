#pragma once

// Conversions at the edge of ICU, shared by this library's ICU-backed
// sources: UTF-8 text to ICU strings and our wall time to ICU dates.

#include "Platform/foundation/Dates.h"

#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <string_view>

namespace dravel::platform::icu_conversions {

inline icu::UnicodeString ustr(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

inline UDate toUDate(WallTime t) { return static_cast<UDate>(millisecondsSince1970(t)); }

}  // namespace dravel::platform::icu_conversions

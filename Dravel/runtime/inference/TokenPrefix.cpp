#include "Dravel/runtime/inference/TokenPrefix.h"

#include <algorithm>

namespace dravel {

bool TokenPrefix::consume(std::string_view piece) {
    if (empty()) return true;
    if (piece.empty()) return false;
    const std::string_view rest = remaining();
    const std::size_t n = std::min(rest.size(), piece.size());
    if (rest.substr(0, n) != piece.substr(0, n)) return false;
    consumed_ += n;
    return true;
}

}  // namespace dravel

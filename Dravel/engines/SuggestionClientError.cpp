#include "Dravel/engines/SuggestionClientError.h"

namespace dravel {

std::string SuggestionClientError::description() const {
    if (kind == Case::cancelled) return "Generation was cancelled.";
    return message;
}

}  // namespace dravel

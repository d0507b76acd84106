#include "Dravel/base/RepeatedMessageFilter.h"

namespace dravel {

bool RepeatedMessageFilter::passes(std::string_view message) {
    std::lock_guard lock(mutex_);
    if (said_ && last_ == message) return false;
    last_.assign(message);
    said_ = true;
    return true;
}

void RepeatedMessageFilter::clear() {
    std::lock_guard lock(mutex_);
    said_ = false;
    last_.clear();
}

}  // namespace dravel

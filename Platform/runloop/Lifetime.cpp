#include "Platform/runloop/Lifetime.h"

namespace dravel::platform {

LifetimeHandle::LifetimeHandle(const Lifetime& lifetime) : token_(lifetime.token_) {}

}  // namespace dravel::platform

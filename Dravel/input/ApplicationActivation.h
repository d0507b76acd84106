#pragma once

#include "Platform/runloop/Published.h"

#include <functional>

namespace dravel {

// Registers a handler for "this application became active", delivered on
// the main thread; the registration lasts as long as the subscription.
using ObserveApplicationActivation = std::function<platform::Subscription(std::function<void()>)>;

}  // namespace dravel

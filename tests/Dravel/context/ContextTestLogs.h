#pragma once

#include "Platform/log/Logger.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::testing_support {

// Every logger of the test program writes to one capturing handler at trace
// level, installed on first use (before any logger is made).
std::shared_ptr<platform::CapturingLogHandler> contextLogs();

// The messages captured on a label, in order.
std::vector<std::string> contextMessagesOn(std::string_view label);
// The metadata value of the last record with this message, or empty.
std::string contextMetadataOf(std::string_view message, std::string_view key);

}  // namespace dravel::testing_support

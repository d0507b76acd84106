#pragma once

#include "Platform/log/Logger.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::testing_support {

// Every logger of the test program writes to one capturing handler at trace
// level, installed before the first test runs.
std::shared_ptr<platform::CapturingLogHandler> capturedLogs();

// The messages captured on a label, in order.
std::vector<std::string> messagesOn(std::string_view label);
bool logged(std::string_view label, std::string_view message);
// The metadata value of the last record with this message, or empty.
std::string metadataOf(std::string_view message, std::string_view key);

}  // namespace dravel::testing_support

#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace dravel::terminal {

// The terminal host's own command-line flags. The engine flags write the
// settings the application reads, so the choice stays for later runs.
struct TerminalHostOptions {
    // --endpoint URL --model NAME: use an OpenAI-compatible server.
    std::optional<std::string> endpointURL;
    std::optional<std::string> endpointModel;
    // --local: back to the local model.
    bool useLocalModel = false;
    bool showHelp = false;
    // Everything else, for the application (its own "-dravel-..." switches).
    std::vector<std::string> applicationArguments;
};

// `arguments` without the program path. An error is a message for the user.
std::expected<TerminalHostOptions, std::string> parseTerminalHostOptions(const std::vector<std::string>& arguments);

std::string terminalHostUsage();

}  // namespace dravel::terminal

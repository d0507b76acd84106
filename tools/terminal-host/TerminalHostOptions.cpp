#include "tools/terminal-host/TerminalHostOptions.h"

#include "Dravel/engines/DebugForcedSuggestionEngine.h"
#include "Dravel/engines/OpenAICompatibleEndpointConfiguration.h"

namespace dravel::terminal {

std::expected<TerminalHostOptions, std::string> parseTerminalHostOptions(const std::vector<std::string>& arguments) {
    TerminalHostOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&](std::optional<std::string>& target) -> std::expected<void, std::string> {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty())
                return std::unexpected(argument + " needs a value");
            if (target) return std::unexpected(argument + " is given twice");
            target = arguments[++i];
            return {};
        };
        if (argument == "--endpoint") {
            if (auto r = value(options.endpointURL); !r) return std::unexpected(r.error());
        } else if (argument == "--model") {
            if (auto r = value(options.endpointModel); !r) return std::unexpected(r.error());
        } else if (argument == "--local") {
            options.useLocalModel = true;
        } else if (argument == "--help" || argument == "-h") {
            options.showHelp = true;
        } else if (argument == DebugForcedSuggestionEngine::kLaunchArgument) {
            options.applicationArguments.push_back(argument);
        } else if (argument.starts_with("-")) {
            return std::unexpected("unknown option " + argument);
        } else {
            return std::unexpected("unexpected argument " + argument);
        }
    }
    if (options.endpointURL.has_value() != options.endpointModel.has_value())
        return std::unexpected(std::string("--endpoint and --model go together"));
    if (options.endpointURL && options.useLocalModel)
        return std::unexpected(std::string("--local cannot be combined with --endpoint"));
    if (options.endpointURL) {
        auto configuration = OpenAICompatibleEndpointConfiguration::make(*options.endpointURL, *options.endpointModel,
                                                                         OpenAICompatibleAPIMode::chatCompletions);
        if (!configuration) return std::unexpected("--endpoint: " + configuration.error().description());
    }
    return options;
}

std::string terminalHostUsage() {
    return "usage: dravel-terminal-host [--endpoint URL --model NAME | --local] [-dravel-debug]\n"
           "\n"
           "Starts Dravel on a simulated desktop whose focused text field is this terminal.\n"
           "Type as in an editor; the suggestion appears dim after the caret. Tab accepts the\n"
           "next word, ` (backtick) the whole suggestion, Escape dismisses, Ctrl-C or Ctrl-D quits.\n"
           "\n"
           "  --endpoint URL --model NAME  use an OpenAI-compatible server (kept in the settings)\n"
           "  --local                      use the local model again (kept in the settings)\n"
           "  -dravel-debug                debug mode: the event and model logs, and the fixed\n"
           "                               suggestion of the settings key dravelDebugForcedSuggestion\n"
           "  -h, --help                   this text\n";
}

}  // namespace dravel::terminal

#include "Dravel/base/LoggingConfiguration.h"

#include "Dravel/base/DravelDebugOptions.h"
#include "Dravel/base/DravelLog.h"
#include "Dravel/base/FileLogHandler.h"
#include "Dravel/base/OSLogHandler.h"
#include "Platform/foundation/BundleInfo.h"
#include "Platform/foundation/Folders.h"

namespace dravel {

using platform::LogHandler;
using platform::LogLevel;

LoggingConfiguration::LoggingConfiguration(LoggingOptions options)
    : options_(std::move(options)), fileSinks_(DravelDebugOptions::isEnabled(options_.process)) {
    if (!options_.systemLog) options_.systemLog = platform::SystemLog::standard();
    if (!options_.clock) options_.clock = std::make_shared<platform::SystemClock>();
}

bool LoggingConfiguration::debugMode() const { return DravelDebugOptions::isEnabled(options_.process); }

LogLevel LoggingConfiguration::resolvedLogLevel() const { return dravel::resolvedLogLevel(options_.process); }

const std::shared_ptr<JSONLFileWriter>& LoggingConfiguration::eventLogWriter() const {
    std::call_once(eventOnce_, [&] { eventWriter_ = JSONLFileWriter::make(eventLogFileName, options_.logFolder); });
    return eventWriter_;
}

const std::shared_ptr<JSONLFileWriter>& LoggingConfiguration::llmIOWriter() const {
    std::call_once(llmIOOnce_, [&] { llmIOWriter_ = JSONLFileWriter::make(llmIOLogFileName, options_.logFolder); });
    return llmIOWriter_;
}

std::shared_ptr<LogHandler> LoggingConfiguration::makeLogHandler(const std::string& label) const {
    return makeLogHandler(label, fileSinks_);
}

std::shared_ptr<LogHandler> LoggingConfiguration::makeLogHandler(const std::string& label, bool fileSinks) const {
    if (label == LogLabel::llmIO) {
        if (!fileSinks) return std::make_shared<platform::NoOpLogHandler>();
        return std::make_shared<LLMIOFileHandler>(label, llmIOWriter(), options_.clock);
    }
    const LogLevel level = resolvedLogLevel();
    auto system = std::make_shared<OSLogHandler>(level, logCategory(label), options_.systemLog);
    if (!fileSinks) return system;
    auto file = std::make_shared<FileLogHandler>(level, label, eventLogWriter(), options_.clock);
    return std::make_shared<platform::MultiplexLogHandler>(std::vector<std::shared_ptr<LogHandler>>{system, file});
}

bool LoggingConfiguration::install() {
    std::shared_ptr<const LoggingConfiguration> self = shared_from_this();
    return platform::LoggingSystem::bootstrap(
        [self](const std::string& label) { return self->makeLogHandler(label); }, options_.clock);
}

void LoggingConfiguration::announceConfiguration(bool fileSinksInstalled, const platform::Logger& appLogger) const {
    platform::LogMetadata metadata = {
        {"debug_mode", debugMode()},
        {"min_log_level", platform::toString(resolvedLogLevel())},
        {"file_sinks", fileSinksInstalled},
    };
    if (fileSinksInstalled) {
        if (const auto& path = eventLogWriter()->logFileURL()) metadata.emplace_back("event_log", path->string());
        if (const auto& path = llmIOWriter()->logFileURL()) metadata.emplace_back("llm_io_log", path->string());
    }
    appLogger.info("Logging initialized", std::move(metadata));
}

const LoggingSetup& bootstrapLogging(const platform::ProcessInfo& process,
                                     std::shared_ptr<const platform::Clock> clock,
                                     std::shared_ptr<platform::SystemLog> systemLog) {
    static std::once_flag once;
    static LoggingSetup setup;
    std::call_once(once, [&] {
        DravelDebugOptions::setProcess(process);
        auto bundle = platform::BundleInfo::main();
        auto name = bundle.infoValue(platform::BundleInfo::nameKey).value_or("Dravel");
        LoggingOptions options{process, platform::Folders(process).logs(name), std::move(clock),
                               std::move(systemLog)};
        auto configuration = std::make_shared<LoggingConfiguration>(std::move(options));
        configuration->install();
        setup.configuration = configuration;
        setup.debugMode = configuration->debugMode();
        setup.level = configuration->resolvedLogLevel();
        if (configuration->fileSinks()) {
            setup.eventLogPath = configuration->eventLogWriter()->logFileURL();
            setup.llmIOLogPath = configuration->llmIOWriter()->logFileURL();
        }
        configuration->announceConfiguration(configuration->fileSinks(), DravelLog::app());
    });
    return setup;
}

}  // namespace dravel

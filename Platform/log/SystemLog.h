#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform {

// The kinds of entry the system log keeps.
enum class SystemLogType { debug, info, error, fault };

std::string_view toString(SystemLogType type);

// The system log: entries of a subsystem and category, each one public string.
// Safe to use from any thread.
class SystemLog {
public:
    virtual ~SystemLog() = default;

    // Whether the system's logging configuration keeps entries of this type.
    virtual bool isEnabled(SystemLogType type) const = 0;
    virtual void write(SystemLogType type, std::string_view subsystem, std::string_view category,
                       std::string_view message) = 0;

    // The process's system log (standard error here).
    static std::shared_ptr<SystemLog> standard();
};

// Writes "<subsystem> [<category>] <type>: <message>" lines to standard error,
// each line in one write, the message escaped and capped (`escapedLogText`).
// Types below `minimum` are disabled. `reword`, where given, puts a message
// in the words of the desktop the program runs on before it is written.
class StandardErrorSystemLog final : public SystemLog {
public:
    using Rewording = std::function<std::string(std::string_view)>;
    explicit StandardErrorSystemLog(SystemLogType minimum = SystemLogType::debug, Rewording reword = {})
        : minimum_(minimum), reword_(std::move(reword)) {}
    bool isEnabled(SystemLogType type) const override { return type >= minimum_; }
    void write(SystemLogType type, std::string_view subsystem, std::string_view category,
               std::string_view message) override;

private:
    SystemLogType minimum_;
    Rewording reword_;
    std::mutex mutex_;
};

// Keeps every entry for tests to read back.
class CapturingSystemLog final : public SystemLog {
public:
    struct Entry {
        SystemLogType type;
        std::string subsystem;
        std::string category;
        std::string message;
    };

    explicit CapturingSystemLog(SystemLogType minimum = SystemLogType::debug) : minimum_(minimum) {}
    bool isEnabled(SystemLogType type) const override { return type >= minimum_; }
    void write(SystemLogType type, std::string_view subsystem, std::string_view category,
               std::string_view message) override;

    std::vector<Entry> entries() const;
    bool contains(std::string_view message) const;

private:
    SystemLogType minimum_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace dravel::platform

#pragma once

// The program as a person starts it, in a process of its own: with its own
// home and data folders and the given environment on top of the test's; its
// standard error kept in the home folder.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace dravel::testing {

class DravelProgram {
public:
    // A variable without a value is removed from the environment.
    using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

    DravelProgram(const std::filesystem::path& home, const std::vector<std::string>& arguments,
                  const Environment& environment);
    ~DravelProgram();
    DravelProgram(const DravelProgram&) = delete;
    DravelProgram& operator=(const DravelProgram&) = delete;

    int pid() const { return pid_; }
    // The exit status once the program ends within `limit`; nothing if it
    // does not (or died of a signal).
    std::optional<int> exitStatus(std::chrono::seconds limit);
    std::string errors() const;
    // Whether every thread of the program is stopped (SIGSTOP).
    bool isStopped() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path errorPath_;
};

}  // namespace dravel::testing

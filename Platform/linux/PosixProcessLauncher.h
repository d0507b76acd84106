#pragma once

// The child-process facility on fork and exec: each child in a process group
// of its own, standard input from the null device, its output through pipes
// read by one reader thread per child, its file-size cap set before exec,
// reaped with waitpid. The time limit is measured on the given clock.

#include "Platform/process/ProcessLauncher.h"
#include "Platform/runloop/Clock.h"

namespace dravel::platform {

class PosixProcessLauncher final : public ProcessLaunching {
public:
    explicit PosixProcessLauncher(Clock& clock) : clock_(clock) {}

    std::expected<std::shared_ptr<RunningProcess>, ProcessError> launch(ProcessRequest request,
                                                                        ProcessHandlers handlers) override;

private:
    Clock& clock_;
};

}  // namespace dravel::platform

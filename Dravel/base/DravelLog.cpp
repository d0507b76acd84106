#include "Dravel/base/DravelLog.h"

namespace dravel {

#define DRAVEL_LOGGER(name)                                                  \
    const platform::Logger& DravelLog::name() {                              \
        static const platform::Logger logger{std::string(LogLabel::name)};  \
        return logger;                                                       \
    }

DRAVEL_LOGGER(app)
DRAVEL_LOGGER(focus)
DRAVEL_LOGGER(suggestion)
DRAVEL_LOGGER(runtime)
DRAVEL_LOGGER(models)
DRAVEL_LOGGER(updates)
DRAVEL_LOGGER(debug)
DRAVEL_LOGGER(llmIO)

#undef DRAVEL_LOGGER

}  // namespace dravel

/*
 * Raises the process's soft limit on open descriptors toward its hard limit, logging when the
 * system refuses.
 */
#include "app/DescriptorLimit.h"

#include "model/foundation/Topic.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tandrel {

void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    // With a hard limit of 4,096 the target is 4,096; with a hard limit of 1,048,576, or an
    // unlimited one, it is mostDescriptors.
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(mostDescriptors));
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted)
        return;
    limit.rlim_cur = wanted;
    // A refusal is only logged, and the soft limit stays as it was.
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        logTopic(LogLevel::warning, Topic::fileTransfer,
                 "Cannot raise the limit of open files:", std::strerror(errno));
}

} // namespace tandrel

#include "model/foundation/SystemLog.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace tandrel {

namespace {

std::mutex sinkMutex;
// Never destroyed: threads log until the process is gone, also while exit() destroys statics.
LogSink& installedSink() {
    static LogSink& sink = *new LogSink;
    return sink;
}

} // namespace

void systemLog(std::string_view line) {
    std::lock_guard lock(sinkMutex);
    if (const LogSink& sink = installedSink()) {
        sink(line);
        return;
    }
    // One write per line keeps lines from different threads whole.
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex);
    std::swap(installedSink(), sink);
    return sink;
}

} // namespace tandrel

#pragma once

// The lines the system log is given while one lives, from any thread, in place of its usual sink.
#include "model/foundation/SystemLog.h"

#include <mutex>
#include <string>
#include <vector>

namespace tandrel::test {

class LoggedLines {
public:
    LoggedLines()
        : previous_(setLogSink([this](std::string_view line) {
              std::lock_guard lock(mutex_);
              lines_.emplace_back(line);
          })) {}
    ~LoggedLines() { stop(); }
    LoggedLines(const LoggedLines&) = delete;
    LoggedLines& operator=(const LoggedLines&) = delete;

    // Gives the log its sink back; the lines logged until then.
    std::vector<std::string> stop() {
        if (!stopped_) {
            setLogSink(previous_);
            stopped_ = true;
        }
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    LogSink previous_;
    bool stopped_ = false;
};

} // namespace tandrel::test

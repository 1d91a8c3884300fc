#pragma once

// The system log: where failures that cannot be handed to a caller end up. Lines go to standard
// error unless a sink is installed (tests capture them). Safe from any thread.

#include <functional>
#include <string_view>

namespace tandrel {

using LogSink = std::function<void(std::string_view line)>;

void systemLog(std::string_view line);
// Replaces the destination; an empty sink restores standard error. Returns the previous sink.
LogSink setLogSink(LogSink sink);

} // namespace tandrel

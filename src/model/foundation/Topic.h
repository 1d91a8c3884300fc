#pragma once

// The topic log: failures that no caller can take (a datagram that failed to send, a state file that
// failed to write, ...) are written to the system log under a topic, and so are the events an
// operator should find there afterwards (a reset, a recovery), each with a level that says which it
// is. Every call is logged; there is no switch. Safe from any thread.

#include <concepts>
#include <sstream>
#include <string>
#include <string_view>

namespace tandrel {

enum class Topic {
    gtandrelSend,
    gtandrelReceive,
    gtandrelReceiveData,
    gtandrelAddSub,
    gtandrelExpSub,
    playerServer,
    playerManagerRefresh,
    playerPersistance,
    preparePlayerState,
    pushPlayerState,
    nextPlayerState,
    nextBroadcastState,
    ephemeralState,
    mediaContainer,
    dataTaskRequest,
    dataTaskResponse,
    dataTaskRawResponse,
    fileTransfer,
    pasteboard,
    documentIO,
    thumbnailGeneration,
    displayLink,
    playback,
};

// What a line reports, said by its prefix ("*** ERROR ", "*** WARNING ", none), so that the errors
// of a show can be found with grep.
enum class LogLevel {
    error,   // a failure
    warning, // something went wrong and was recovered from or worked around
    info,    // an ordinary event
};

// The case name, as it appears in the log.
std::string_view topicName(Topic topic);

namespace detail {

template <class Item> void appendDescription(std::string& out, const Item& item) {
    if constexpr (std::is_same_v<Item, bool>) {
        out += item ? "true" : "false";
    } else if constexpr (std::is_convertible_v<const Item&, std::string_view>) {
        out += std::string_view(item);
    } else {
        std::ostringstream stream;
        stream << item;
        out += stream.str();
    }
}

void writeTopicLine(LogLevel level, std::string_view message);

} // namespace detail

// "." + topic name + ": " + the items' descriptions joined by single spaces.
template <class... Items> std::string topicMessage(Topic topic, const Items&... items) {
    std::string message = ".";
    message += topicName(topic);
    message += ": ";
    bool first = true;
    ((message += first ? "" : " ", first = false, detail::appendDescription(message, items)), ...);
    return message;
}

// Writes the level's prefix + topicMessage(topic, items...) to the system log.
template <class... Items> void logTopic(LogLevel level, Topic topic, const Items&... items) {
    detail::writeTopicLine(level, topicMessage(topic, items...));
}
// An error: "*** ERROR " + topicMessage(topic, items...).
template <class... Items> void logTopic(Topic topic, const Items&... items) {
    logTopic(LogLevel::error, topic, items...);
}

// A function that logs its items under `topic`.
inline auto errorLogger(Topic topic) {
    return [topic](const auto&... items) { logTopic(topic, items...); };
}

} // namespace tandrel

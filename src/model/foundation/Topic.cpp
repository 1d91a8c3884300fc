/*
 * Maps each Topic case to its name in the log through a table kept in the enum's order, and turns
 * a level and a composed message into one prefixed line for the system log.
 */
#include "model/foundation/Topic.h"

#include "model/foundation/SystemLog.h"

#include <array>

namespace tandrel {

namespace {

constexpr std::array<std::string_view, 23> topicNames{
    "gtandrelSend",
    "gtandrelReceive",
    "gtandrelReceiveData",
    "gtandrelAddSub",
    "gtandrelExpSub",
    "playerServer",
    "playerManagerRefresh",
    "playerPersistance",
    "preparePlayerState",
    "pushPlayerState",
    "nextPlayerState",
    "nextBroadcastState",
    "ephemeralState",
    "mediaContainer",
    "dataTaskRequest",
    "dataTaskResponse",
    "dataTaskRawResponse",
    "fileTransfer",
    "pasteboard",
    "documentIO",
    "thumbnailGeneration",
    "displayLink",
    "playback",
};

// Compilation fails when the table's length differs from the count of cases up to playback, the
// last one; order is not checked, so each name must sit at its case's position.
static_assert(topicNames.size() == static_cast<std::size_t>(Topic::playback) + 1);

} // namespace

std::string_view topicName(Topic topic) {
    // at() throws std::out_of_range for a value outside the table, such as an integer cast to
    // Topic.
    return topicNames.at(static_cast<std::size_t>(topic));
}

namespace detail {

void writeTopicLine(LogLevel level, std::string_view message) {
    // Info lines carry no prefix; a warning ".playback: stall" becomes "*** WARNING .playback:
    // stall".
    std::string line = level == LogLevel::error     ? "*** ERROR "
                       : level == LogLevel::warning ? "*** WARNING "
                                                    : "";
    line += message;
    systemLog(line);
}

} // namespace detail

} // namespace tandrel

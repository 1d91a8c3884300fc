#pragma once
// The endpoint's two owners: a controller's player directory (client) and a player's playback
// server (server). Both are called on the main thread only, and each owner clears itself from the
// endpoint before it goes.
#include "gateway/wire/Recipient.h"
#include "model/records/GNodeInfo.h"
#include "model/records/GScreenState.h"
#include "model/records/GSubInfo.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tandrel {

class GTandrel;

class GTandrelClientDelegate {
public:
    virtual ~GTandrelClientDelegate() = default;
    // Sent to players in every subscription.
    virtual std::optional<PlaybackDefaults> playbackDefaults() const = 0;
    // A node announced itself; `server` is made from the announcement's sender.
    virtual void tandrelDidReceive(GTandrel& tandrel, const GNodeInfo& node, const Server& server) = 0;
    // Bracket each batch of received messages.
    virtual void tandrelWillProcessMessages(GTandrel& tandrel) = 0;
    virtual void tandrelDidProcessMessages(GTandrel& tandrel) = 0;
};

class GTandrelServerDelegate {
public:
    virtual ~GTandrelServerDelegate() = default;
    // The report of each local player under its identifier; players that report none are left out.
    virtual IdentifierMap<GScreenInfo> localScreens() = 0;
    // A batch of received messages begins: the states merged from it start empty.
    virtual void resetCoalescedPlaybackState() = 0;
    // By value: a show's state is large, and the endpoint hands over what it decoded. `sender`: the
    // address and port of the datagram it came in (none: a post, which names no port, or not from
    // the network). True when the player takes it (sequencing
    // may refuse it).
    virtual bool receiveState(GScreenState state, const std::string& playerID, bool persist,
                              const std::optional<Recipient>& sender) = 0;
    // The batch has ended.
    virtual void applyCoalescedPlaybackState() = 0;
    virtual void setSubscriberCount(std::size_t count) = 0;
};

} // namespace tandrel

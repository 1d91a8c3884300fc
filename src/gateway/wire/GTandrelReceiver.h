#pragma once
// Where received gateway messages go: the endpoint queues them for the main thread. The HTTP
// route hands its posted messages to the same place.
#include "gateway/wire/GTandrelMessage.h"
#include "gateway/wire/ReceivingScreens.h"
#include "gateway/wire/Recipient.h"
#include "gateway/wire/StrangersWork.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace tandrel {

class GTandrelReceiver {
public:
    virtual ~GTandrelReceiver() = default;
    // Queues `message` as sent by `sender`; false when the queue is full and the message dropped.
    // Any thread.
    virtual bool enqueue(GTandrelMessage message, const Recipient& sender) = 0;
    // The same for a posted message: `sender` is only where its answers go (see followedOn), as a
    // post names no port and any process on the sender's host can post.
    virtual bool enqueuePosted(GTandrelMessage message, const Recipient& sender) {
        return enqueue(std::move(message), sender);
    }
    // The screens whose states a message is decoded for; none: every state is decoded. Any thread.
    virtual std::shared_ptr<const ReceivingScreens> receivingScreens() const { return nullptr; }
    // The controller whose states this node follows, when it is on `host`'s address: a post from
    // there, which comes over a connection no other host can forge, is decoded whatever others have
    // cost and answered at that controller's port. Yet any process of that host can post: the post
    // is heard as that controller only for what its realm proves. Any thread.
    virtual std::optional<Recipient> followedOn(const Recipient& /*host*/) const { return std::nullopt; }
    // What the decode of a stranger's posted state (or notice) may cost, given what its address's own
    // allowance leaves (the route keeps the addresses' accounts of posts), and the charge of one with
    // the hold it was given: the posts and the datagrams of all strangers share one account of each
    // kind (StrangersWork). Any thread.
    virtual StrangerHold strangerAllowance(bool /*states*/, const std::string& /*address*/,
                                           std::size_t addressHeadroom) {
        return {addressHeadroom, addressHeadroom, false, Carrier::post};
    }
    virtual void chargeStranger(bool /*states*/, const std::string& /*address*/, std::size_t /*work*/,
                                const StrangerHold& /*hold*/) {}
};

} // namespace tandrel

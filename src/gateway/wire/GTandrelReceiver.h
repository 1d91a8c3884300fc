#pragma once
// Where received gateway messages go: the endpoint queues them for the main thread. The HTTP
// route hands its posted messages to the same place.
#include "gateway/wire/GTandrelMessage.h"
#include "gateway/wire/Recipient.h"

namespace tandrel {

class GTandrelReceiver {
public:
    virtual ~GTandrelReceiver() = default;
    // Queues `message` as sent by `sender`; false when the queue is full and the message dropped.
    // Any thread.
    virtual bool enqueue(GTandrelMessage message, const Recipient& sender) = 0;
};

} // namespace tandrel

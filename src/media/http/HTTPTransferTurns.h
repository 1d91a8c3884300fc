#pragma once
// Turns at reading file bodies, shared by the large answers of a server. The engine reads each step
// of such a body in a turn of its own and gives the turn back at once, before the step is sent, so
// that an answer whose client cannot take more (its socket full) holds no turn while it waits: the
// number of turns bounds the files read at once, and a slow reader only slows itself.
#include <cstdint>
#include <functional>
#include <memory>

namespace tandrel {

class HTTPTransferTurns {
public:
    // A turn, held until its last copy goes.
    using Turn = std::shared_ptr<const void>;
    // A place in the queue for a turn; letting it go withdraws it.
    using Ticket = std::shared_ptr<const void>;
    // Where an answer stands when it asks for a turn.
    struct Standing {
        // Whether it has had a turn already: one that has had none goes before all that have, so a
        // download that starts among thousands of transfers begins at once (among those that have had
        // none, a queue may also give turns to the last to ask, so one that starts among thousands
        // starting need not wait for them all).
        bool served = false;
        // What of it still waits in the system for its client to take: among those served, answers
        // whose clients have taken what they were given go first, so that a download among many
        // slow readers is not queued behind the steps that only fill their sockets.
        std::uint64_t untaken = 0;
    };

    virtual ~HTTPTransferTurns() = default;
    // A turn at once when one is free and nobody waits for one; none otherwise (then queue for one).
    virtual Turn tryTurn() { return nullptr; }
    // Queues for a turn: `granted` gets it, at once or later on any thread, and never once the ticket
    // is gone. Those that asked before with the same standing go first.
    virtual Ticket queue(std::function<void(Turn)> granted, Standing standing) = 0;
};

} // namespace tandrel

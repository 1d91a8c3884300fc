#pragma once
// The states that wait for the send thread, per peer and message: a push made while an earlier one
// to the same peer still waits joins it, each screen keeping only its newest state. So a send
// thread that falls behind sends every peer its newest states once it gets to them, and what
// waits is bounded by the peers rather than by how far behind it is. Any thread.
#include "gateway/wire/GTandrelCoder.h"
#include "gateway/wire/GTandrelMessage.h"
#include "gateway/wire/Recipient.h"

#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tandrel {

// `newer` over `waiting`: a screen named in both keeps the newer state.
void joinNewer(ScreenStates& waiting, ScreenStates newer);
// `newer` over `waiting`: a screen named in both leaves its older group (an emptied group goes).
void joinNewer(std::vector<GMultiScreenState>& waiting, std::vector<GMultiScreenState> newer);

template <class States> class WaitingStates {
public:
    struct Waiting {
        States states;
        GTandrelCoder coder = GTandrelCoder::json;
    };

    // Joins `states` to what waits for `to`; true when nothing waited, so that a send is to be
    // queued for them.
    bool join(const Recipient& to, States states, GTandrelCoder coder) {
        std::lock_guard lock(mutex_);
        auto [entry, added] = waiting_.try_emplace(to);
        joinNewer(entry->second.states, std::move(states));
        entry->second.coder = coder;
        return added;
    }
    // What waits for `to`, which then waits no more.
    std::optional<Waiting> take(const Recipient& to) {
        std::lock_guard lock(mutex_);
        auto node = waiting_.extract(to);
        if (node.empty())
            return std::nullopt;
        return std::move(node.mapped());
    }
    std::size_t peerCount() const {
        std::lock_guard lock(mutex_);
        return waiting_.size();
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<Recipient, Waiting> waiting_;
};

} // namespace tandrel

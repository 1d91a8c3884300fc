#pragma once
// One request sent to each of several players as one task: its description and progress while
// the answers come in, the failures per player in the order they occur, and its end 300 ms after
// the last answer. A player that does not answer within the time limit fails with a time-out.
// Main thread only; timers run on the main queue.
#include "model/foundation/Progress.h"
#include "model/foundation/TimerHandle.h"
#include "ui/playermanager/PlayerRequestTransport.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

struct PlayerFailure {
    PlayerServerInfo player;
    std::string errorMessage;

    friend bool operator==(const PlayerFailure&, const PlayerFailure&) = default;
};

class PlayerRequestTask : public std::enable_shared_from_this<PlayerRequestTask> {
    struct Private {};

public:
    static constexpr std::chrono::milliseconds endDelay{300};
    static constexpr std::string_view missingHTTPMessage = "Player is missing HTTP endpoint.";
    static constexpr std::string_view timeoutMessage = "The request timed out.";

    using SourceFacing = std::function<std::optional<std::string>(const std::string& to)>;
    struct Request {
        std::string description;
        std::string path;
        std::optional<std::string> body;
        // The controller's media server as the player at the IPv4 address given hears this host;
        // none (or no function) leaves the header out.
        SourceFacing source;
    };
    using Finished = std::function<void(std::vector<PlayerFailure>)>;

    // Sends the request to every target at once; `failures` are recorded before any of the
    // requests'. `finished` runs once, on the main queue, 300 ms after the last answer (at once
    // plus 300 ms when nothing could be sent).
    static std::shared_ptr<PlayerRequestTask> start(Request request,
                                                    const std::vector<PlayerServerInfo>& targets,
                                                    PlayerRequestTransport& transport,
                                                    std::vector<PlayerFailure> failures, Finished finished);
    PlayerRequestTask(Private, std::string description, std::vector<PlayerFailure> failures,
                      Finished finished);

    const std::string& description() const { return description_; }
    // Completed answers over sent requests.
    const std::shared_ptr<Progress>& progress() const { return progress_; }

private:
    struct Sent {
        PlayerServerInfo player;
        std::unique_ptr<PlayerRequestTransport::Pending> pending;
        TimerHandle limit;
        bool answered = false;
    };
    void answer(std::size_t index, std::optional<std::string> failure);
    void scheduleEnd();

    std::string description_;
    std::shared_ptr<Progress> progress_ = std::make_shared<Progress>();
    std::vector<PlayerFailure> failures_;
    std::vector<Sent> sent_;
    std::size_t answered_ = 0;
    Finished finished_;
    TimerHandle end_;
};

} // namespace tandrel

#pragma once
// Sends player requests. Completions run on the main thread; dropping the handle a send returned
// abandons the request, whose completion then never runs.
#include "ui/playermanager/PlayerRequest.h"

#include <functional>
#include <memory>

namespace tandrel {

class PlayerRequestTransport {
public:
    using Completion = std::function<void(PlayerAnswer)>;
    struct Pending {
        virtual ~Pending() = default;
    };

    virtual ~PlayerRequestTransport() = default;
    [[nodiscard]] virtual std::unique_ptr<Pending> send(const PlayerRequest& request, Completion done) = 0;
};

} // namespace tandrel

#pragma once
// Player requests through Qt's network access on the main thread: plain HTTP, no proxy, no
// redirects, no cache. The time limit is the task's, not the transport's.
#include "ui/playermanager/PlayerRequestTransport.h"

class QNetworkAccessManager;

namespace tandrel {

class QtPlayerRequestTransport final : public PlayerRequestTransport {
public:
    QtPlayerRequestTransport();
    ~QtPlayerRequestTransport() override;
    QtPlayerRequestTransport(const QtPlayerRequestTransport&) = delete;
    QtPlayerRequestTransport& operator=(const QtPlayerRequestTransport&) = delete;

    std::unique_ptr<Pending> send(const PlayerRequest& request, Completion done) override;

private:
    std::unique_ptr<QNetworkAccessManager> network_;
};

} // namespace tandrel

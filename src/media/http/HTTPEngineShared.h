#pragma once
// What an engine shares with its connections: its routes and limits, the lists that decide which
// connection gives way to another, the gate for work from other threads, and the later answers pending.
#include "media/http/HTTPBodyArrivals.h"
#include "media/http/HTTPConnectionDeadlines.h"
#include "media/http/HTTPFileTransfer.h"
#include "media/http/HTTPIdleConnections.h"
#include "media/http/HTTPLoopGate.h"
#include "media/http/HTTPPendingAnswer.h"
#include "media/http/HTTPRouter.h"
#include "media/http/HTTPServer.h"
#include "model/foundation/WorkQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tandrel {

class HTTPConnection;

struct HTTPEngineShared {
    const HTTPRouter& router;
    const HTTPServerLimits& limits;
    HTTPConnectionDeadlines& deadlines;
    HTTPBodyArrivals& arrivals;
    // Connections that hold a place doing nothing: those that owe nothing (kept alive after an answer,
    // or closing), and those waiting for their first request or the rest of a head, which are owed an
    // answer when they give way.
    HTTPIdleConnections& idle;
    HTTPIdleConnections& awaiting;
    // File answers waiting for their clients to take some before more goes.
    HTTPStalledAnswers& stalled;
    // File answers waiting for a place among the files.
    HTTPPlaceWaiters& placeWaiters;
    std::shared_ptr<HTTPLoopGate> gate;
    const HTTPNowhere nowhere = openHTTPNowhere();
    // Where the files answers send are read, so the loop's threads never wait for a disk: a few
    // threads, as reads in turns are few at once and the others short.
    const std::shared_ptr<WorkQueue> reads = std::make_shared<WorkQueue>("HTTP disk reads", 4);
    // Connections waiting for a head or a later answer, and the later answers pending.
    std::atomic<std::size_t> waiting{0};
    std::mutex pendingMutex;
    std::vector<std::shared_ptr<HTTPPendingAnswer>> pending;
    // Called once as a connection closes (with its address).
    std::function<void(HTTPConnection*, const std::string&)> closed;
};

} // namespace tandrel

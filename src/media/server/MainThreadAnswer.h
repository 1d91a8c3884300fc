#pragma once
// How the server's handlers reach model objects: the work is posted to the main queue and its
// response answers the waiting request, which meanwhile holds no engine thread.
#include "media/http/HTTPPendingAnswer.h"
#include "model/foundation/MainQueue.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tandrel {

// Runs `work` on the main thread and answers its response (500 when it throws). When the main thread
// has not started it within `startTimeout` the work is withdrawn (it never runs) and `late` answers;
// work that has started is always waited for, so the answer says what happened. Work whose request
// was abandoned before it started (the client went, the server stopped) never runs either.
void answerOnMainThread(MainQueue& main, const std::shared_ptr<HTTPPendingAnswer>& pending,
                        std::chrono::milliseconds startTimeout, std::function<HTTPResponse()> work,
                        HTTPResponse late);

} // namespace tandrel

#pragma once
// A controller's media server on 127.0.0.1 for download tests.
#include "media/http/HTTPPendingAnswer.h"
#include "media/http/HTTPServer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace tandrel {

// A controller's media server: "clip.mov" is sent once `release` is called (at once when
// `immediate`), every other name is missing.
class ControllerServer {
public:
    ControllerServer() {
        HTTPRouter router;
        router.add("/media/:name", [this](const HTTPRequest& request) -> HTTPReply {
            ++requests;
            if (request.parameter("name") != "clip.mov")
                return HTTPResponse(404);
            return HTTPReply::later([this](const std::shared_ptr<HTTPPendingAnswer>& answer) {
                std::lock_guard lock(mutex_);
                if (immediate || released) {
                    answer->answer(clip());
                    return;
                }
                held_.push_back(answer);
                ++waiting;
            });
        });
        server_ = std::make_unique<HTTPServer>(std::move(router));
        port = server_->listen("127.0.0.1", 0);
    }
    ~ControllerServer() { release(); }

    void release() {
        std::lock_guard lock(mutex_);
        released = true;
        for (auto& answer : held_) {
            --waiting;
            answer->answer(clip());
        }
        held_.clear();
    }

    std::atomic<int> requests{0};
    std::atomic<int> waiting{0};
    bool immediate = true;
    bool released = false;
    int port = 0;

private:
    static HTTPResponse clip() { return HTTPResponse(200, "video/quicktime", "frames"); }

    std::mutex mutex_;
    std::vector<std::shared_ptr<HTTPPendingAnswer>> held_;
    std::unique_ptr<HTTPServer> server_; // stops first
};

} // namespace tandrel

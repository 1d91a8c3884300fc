#pragma once
// A controller's media server on 127.0.0.1 for download tests.
#include "media/RemoteMediaBase.h"
#include "media/http/HTTPPendingAnswer.h"
#include "media/http/HTTPServer.h"
#include "model/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tandrel {

// A controller's media server: "clip.mov" and the names given `clipSizes` are sent once released
// (at once when `immediate`), every other name is missing.
class ControllerServer {
public:
    ControllerServer() {
        HTTPRouter router;
        router.add("/media/:name", [this](const HTTPRequest& request) -> HTTPReply {
            ++requests;
            const std::string name = request.parameter("name");
            std::string body;
            {
                std::lock_guard lock(mutex_);
                requested_.push_back(name);
                auto sized = clipSizes.find(name);
                if (sized != clipSizes.end())
                    body.assign(sized->second, 'f');
                else if (name == "clip.mov")
                    body = "frames";
                else
                    return HTTPResponse(404);
            }
            return HTTPReply::later([this, name, body](const std::shared_ptr<HTTPPendingAnswer>& answer) {
                std::lock_guard lock(mutex_);
                if (immediate || released) {
                    answer->answer(clip(body));
                    return;
                }
                held_.push_back({answer, name, body});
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
        while (!held_.empty())
            answerFirst();
    }
    // Answers the transfer held longest.
    void releaseOne() {
        std::lock_guard lock(mutex_);
        if (!held_.empty())
            answerFirst();
    }
    // Answers the transfer of `name` held longest.
    void releaseOne(const std::string& name) {
        std::lock_guard lock(mutex_);
        auto found =
            std::find_if(held_.begin(), held_.end(), [&](const Held& held) { return held.name == name; });
        if (found == held_.end())
            return;
        std::rotate(held_.begin(), found, found + 1);
        answerFirst();
    }
    // The names asked for, in the order asked.
    std::vector<std::string> requested() const {
        std::lock_guard lock(mutex_);
        return requested_;
    }

    std::atomic<int> requests{0};
    std::atomic<int> waiting{0};
    bool immediate = true;
    bool released = false;
    // Set before the clips are asked for.
    std::map<std::string, std::size_t> clipSizes;
    int port = 0;

private:
    struct Held {
        std::shared_ptr<HTTPPendingAnswer> answer;
        std::string name;
        std::string body;
    };
    static HTTPResponse clip(std::string body) {
        return HTTPResponse(200, "video/quicktime", std::move(body));
    }
    void answerFirst() {
        --waiting;
        held_.front().answer->answer(clip(held_.front().body));
        held_.pop_front();
    }

    mutable std::mutex mutex_;
    std::deque<Held> held_;
    std::vector<std::string> requested_;
    std::unique_ptr<HTTPServer> server_; // stops first
};

// Makes `server`, on 127.0.0.1, the controller whose media server the containers fetch from.
inline void fetchFrom(const ControllerServer& server) {
    setRemoteMediaSettingsProvider([port = server.port] {
        RemoteMediaSettings settings;
        settings.mediaBase = "http:///media/";
        settings.tandrelSource = std::vector<std::uint8_t>{
            2, 0, std::uint8_t(port >> 8), std::uint8_t(port & 0xFF), 127, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        return settings;
    });
    NotificationCenter::defaultCenter().post(playbackTandrelSourceDidChangeNotification);
}

} // namespace tandrel

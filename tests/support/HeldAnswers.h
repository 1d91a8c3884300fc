#pragma once
// HTTP answers held back until released (or until the object goes), all with one response: media
// that is still on its way for as long as a test likes.
#include "media/http/HTTPPendingAnswer.h"
#include "media/http/HTTPServer.h"

#include <memory>
#include <mutex>
#include <vector>

namespace tandrel::testing {

class HeldAnswers {
public:
    explicit HeldAnswers(HTTPResponse response) : response_(std::move(response)) {}
    ~HeldAnswers() { release(); }

    HTTPReply hold() {
        return HTTPReply::later([this](const std::shared_ptr<HTTPPendingAnswer>& answer) {
            std::lock_guard lock(mutex_);
            if (released_)
                answer->answer(response_);
            else
                held_.push_back(answer);
        });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        for (const auto& answer : held_)
            answer->answer(response_);
        held_.clear();
    }
    // How many requests it holds now.
    std::size_t held() {
        std::lock_guard lock(mutex_);
        return held_.size();
    }

private:
    HTTPResponse response_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<HTTPPendingAnswer>> held_;
    bool released_ = false;
};

} // namespace tandrel::testing

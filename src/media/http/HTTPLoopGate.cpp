#include "media/http/HTTPLoopGate.h"

#include "media/http/HTTPConnection.h"

#include <boost/asio/post.hpp>

namespace tandrel {

void HTTPLoopGate::post(const std::weak_ptr<HTTPConnection>& connection, void (HTTPConnection::*step)()) {
    std::lock_guard lock(mutex_);
    if (!open_)
        return;
    // The work holds the connection from here: its last owner lets it go on its strand (or as the
    // loop is destroyed), never on the thread that posts.
    if (auto self = connection.lock()) {
        const auto strand = self->socket_.get_executor();
        boost::asio::post(strand, [self = std::move(self), step] { ((*self).*step)(); });
    }
}

void HTTPLoopGate::due(std::chrono::steady_clock::time_point deadline) {
    std::lock_guard lock(mutex_);
    if (open_ && due_)
        due_(deadline);
}

void HTTPLoopGate::setDue(Due due) {
    std::lock_guard lock(mutex_);
    due_ = std::move(due);
}

void HTTPLoopGate::close() {
    std::lock_guard lock(mutex_);
    open_ = false;
}

} // namespace tandrel

#include "media/http/HTTPLoopGate.h"

#include "media/http/HTTPConnection.h"

#include <boost/asio/post.hpp>

namespace tandrel {

void HTTPLoopGate::post(const std::weak_ptr<HTTPConnection>& connection, void (HTTPConnection::*step)()) {
    post(connection, [step](HTTPConnection& self) { (self.*step)(); });
}

bool HTTPLoopGate::post(const std::weak_ptr<HTTPConnection>& connection,
                        std::function<void(HTTPConnection&)> step) {
    std::lock_guard lock(mutex_);
    if (!open_)
        return false;
    // The work holds the connection from here: its last owner lets it go on its strand (or as the
    // loop is destroyed), never on the thread that posts.
    auto self = connection.lock();
    if (!self)
        return false;
    const auto strand = self->socket_.get_executor();
    boost::asio::post(strand, [self = std::move(self), step = std::move(step)] { step(*self); });
    return true;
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

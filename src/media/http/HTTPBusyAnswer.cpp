/*
 * Drains the client's bytes, sends a closing busy head without blocking, then shuts the sending
 * side.
 */
#include "media/http/HTTPBusyAnswer.h"

#include "media/http/HTTPAnswerHead.h"

#include <sys/socket.h>

namespace tandrel {

void answerBusyAndShut(int descriptor) {
    auto busy = HTTPResponse::unavailable();
    busy.setHeader("Connection", "close");
    // A Content-Length of 0 marks where the answer ends.
    const std::string answer = answerHead(busy, 0);
    dropArrivedBytes(descriptor);
    ::send(descriptor, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(descriptor, SHUT_WR);
}

void dropArrivedBytes(int descriptor) {
    char drained[4096];
    // Stops at the end of the stream (0), or when nothing is waiting or on an error (-1).
    while (::recv(descriptor, drained, sizeof drained, MSG_DONTWAIT) > 0) {
    }
}

} // namespace tandrel

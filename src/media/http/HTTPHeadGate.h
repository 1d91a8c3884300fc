#pragma once
// Looks at each request's header lines before libmicrohttpd (0.9.75) takes them apart, for what it
// would refuse in a way that writes its refusal twice or would take in a way of its own (see
// HTTPRawHead), on every request of a connection. As the request line arrives, the rest of the head is most
// often in libmicrohttpd's buffer already and is read there; else the connection is suspended, and its socket
// watched until the rest has arrived, and read there before libmicrohttpd reads it. A head refused is
// answered here, once, and the socket shut, so that whatever libmicrohttpd makes of the head goes nowhere.
#include <cstddef>
#include <functional>

struct MHD_Connection;

namespace tandrel {

class HTTPWaitingConnections;

class HTTPHeadGate {
public:
    using Resume = std::function<void(MHD_Connection*)>;

    // `resume` resumes a connection suspended here (on the thread that lets it go on). Heads past
    // `maximumHeadBytes` are left to the limits on heads.
    HTTPHeadGate(HTTPWaitingConnections& waiting, std::size_t maximumHeadBytes, Resume resume);

    // On libmicrohttpd's thread, as it has read a request line; `target` is the request line's
    // target as libmicrohttpd hands it to the log callback (in its buffer, before the version).
    // Only while something of libmicrohttpd's lies at the end of the connection's memory (a header
    // set on the request): then its buffer ends in zeros. False when the head is refused.
    bool requestLineArrived(MHD_Connection* connection, const char* target);

private:
    HTTPWaitingConnections& waiting_;
    const std::size_t maximumHeadBytes_;
    const Resume resume_;
};

} // namespace tandrel

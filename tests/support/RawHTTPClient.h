#pragma once
// A small HTTP/1.1 client over a plain socket, for tests that need to see exactly what goes over
// the wire: pipelined and malformed requests, slow senders, clients that vanish. Loopback only;
// every read is bounded by a receive time-out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tandrel {

struct RawHTTPResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::optional<std::string> header(std::string_view name) const {
        for (const auto& [key, value] : headers)
            if (key.size() == name.size() && ::strncasecmp(key.c_str(), name.data(), name.size()) == 0)
                return value;
        return std::nullopt;
    }
    // Let in, or refused for room and told when to come back: what a server at its bounds owes every
    // client it accepted.
    bool servedOrToldWhenToComeBack() const {
        return status == 200 || (status == 503 && header("Retry-After").has_value());
    }
};

class RawHTTPConnection {
public:
    // Connects to `address` ("127.0.0.1", "::1") at `port`, from `source` when given (another
    // loopback address, so that per-address limits see another client); a receive buffer of
    // `receiveBufferBytes` when given, so that the server sees the pace at which this client reads.
    RawHTTPConnection(const std::string& address, std::uint16_t port, const std::string& source = {},
                      int receiveTimeoutSeconds = 20, int receiveBufferBytes = 0) {
        sockaddr_storage storage{};
        socklen_t length = fill(address, port, storage);
        socket_ = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval timeout{receiveTimeoutSeconds, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (receiveBufferBytes > 0)
            ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
        if (!source.empty()) {
            sockaddr_storage from{};
            socklen_t fromLength = fill(source, 0, from);
            ::bind(socket_, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
        connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&storage), length) == 0;
    }
    ~RawHTTPConnection() { close(); }
    RawHTTPConnection(const RawHTTPConnection&) = delete;
    RawHTTPConnection& operator=(const RawHTTPConnection&) = delete;

    bool connected() const { return connected_; }
    int socket() const { return socket_; }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Reads one response; the body by its Content-Length (none for HEAD), else up to the close.
    std::optional<RawHTTPResponse> receive(bool headOnly = false) {
        std::size_t end;
        while ((end = buffered_.find("\r\n\r\n")) == std::string::npos)
            if (!fillBuffer())
                return std::nullopt;
        RawHTTPResponse response;
        std::string head = buffered_.substr(0, end);
        buffered_.erase(0, end + 4);
        if (head.size() < 12 || head.compare(0, 5, "HTTP/") != 0)
            return std::nullopt;
        response.status = std::stoi(head.substr(9, 3));
        std::size_t line = head.find("\r\n");
        while (line != std::string::npos) {
            std::size_t next = head.find("\r\n", line + 2);
            std::string text =
                head.substr(line + 2, next == std::string::npos ? std::string::npos : next - line - 2);
            auto colon = text.find(':');
            if (colon != std::string::npos) {
                auto value = text.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                response.headers.emplace_back(text.substr(0, colon), value);
            }
            line = next;
        }
        auto length = response.header("Content-Length");
        if (headOnly || response.status < 200 || response.status == 304 || response.status == 204)
            return response;
        if (length) {
            auto wanted = std::stoull(*length);
            while (buffered_.size() < wanted)
                if (!fillBuffer())
                    return std::nullopt;
            response.body = buffered_.substr(0, wanted);
            buffered_.erase(0, wanted);
        } else {
            while (fillBuffer()) {
            }
            response.body = std::move(buffered_);
            buffered_.clear();
        }
        return response;
    }

    // Whether the server has closed the connection (reads its end, or nothing within the time-out).
    bool closedByPeer() {
        char byte;
        return ::recv(socket_, &byte, 1, 0) == 0;
    }

    // Closes the connection with a reset, as a client that goes without a word does: the server's
    // next step on it fails, where a plain close only says the client sends no more.
    void reset() {
        const linger abrupt{1, 0};
        ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
        close();
    }

    void close() {
        if (socket_ >= 0)
            ::close(socket_);
        socket_ = -1;
    }

private:
    static socklen_t fill(const std::string& address, std::uint16_t port, sockaddr_storage& storage) {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        if (::inet_pton(AF_INET, address.c_str(), &in4->sin_addr) == 1) {
            in4->sin_family = AF_INET;
            in4->sin_port = htons(port);
            return sizeof(sockaddr_in);
        }
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        ::inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        return sizeof(sockaddr_in6);
    }

    bool fillBuffer() {
        char chunk[65536];
        auto count = ::recv(socket_, chunk, sizeof chunk, 0);
        if (count <= 0)
            return false;
        buffered_.append(chunk, static_cast<std::size_t>(count));
        return true;
    }

    int socket_ = -1;
    bool connected_ = false;
    std::string buffered_;
};

// One request on a connection of its own. `head` is the request line's method and path and any
// further header lines ("Name: value\r\n"); Host (unless given) and, for a body, Content-Length
// are added.
inline std::optional<RawHTTPResponse> rawHTTPRequest(std::uint16_t port, const std::string& method,
                                                     const std::string& path, const std::string& headers = {},
                                                     const std::string& body = {},
                                                     const std::string& address = "127.0.0.1") {
    RawHTTPConnection connection(address, port);
    if (!connection.connected())
        return std::nullopt;
    std::string request = method + " " + path + " HTTP/1.1\r\nConnection: close\r\n" + headers;
    if (headers.find("Host:") == std::string::npos)
        request += "Host: " + (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" +
                   std::to_string(port) + "\r\n";
    if (!body.empty() || method == "POST" || method == "PUT")
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    if (!connection.send(request))
        return std::nullopt;
    return connection.receive(method == "HEAD");
}

// A GET of `path` into `answer`; false while it is refused for now (503 saying when to come back), so
// that a client waiting for the condition asks again as it was told it may. A 503 without the time to
// come back ends the wait, as a client would give up.
inline bool servedOrRefusedForGood(std::uint16_t port, const std::string& path,
                                   std::optional<RawHTTPResponse>& answer) {
    answer = rawHTTPRequest(port, "GET", path);
    return answer && !(answer->status == 503 && answer->header("Retry-After"));
}

} // namespace tandrel

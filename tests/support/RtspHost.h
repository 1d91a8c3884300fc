/*
 * Each connection handed over by the LoopbackServer runs serve, which collects bytes until a blank
 * line ends a request and answers every complete request in order. A SETUP opens a Session that
 * binds its own loopback UDP socket. A PLAY on that session attaches a DatagramStream, which sends
 * from that socket to the client's port. All of a connection's sessions live in a map local to
 * serve, so they are destroyed when serve returns. The only state shared across connections is the
 * atomic counter that both numbers the session IDs and is reported by sessions().
 */
#pragma once
// A camera's RTSP server on loopback: it describes one MPEG-TS stream (RTP payload type 33), and
// each session it sets up gets the stream from its start over UDP once it is played, until the
// session is torn down or its connection closes. It counts the sessions set up. Transports other
// than unicast UDP are refused.
#include "support/DatagramStream.h"
#include "support/LoopbackServer.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <regex>
#include <string>

namespace tandrel::testing {

class RtspHost {
public:
    RtspHost(std::string stream, double seconds) : stream_(std::move(stream)), seconds_(seconds) {}

    std::uint16_t port() const { return server_.port(); }
    std::string url() const { return "rtsp://127.0.0.1:" + std::to_string(port()) + "/live"; }
    // Counts every SETUP that was accepted on any connection; a TEARDOWN never lowers it.
    int sessions() const { return sessions_; }

private:
    // Answers the requests of one connection; its sessions end with it.
    void serve(int connection, const std::atomic<bool>& stopping) {
        // Holds bytes across recv calls, because one read may carry part of a request or several
        // requests.
        std::string received;
        std::map<std::string, Session> sessions;
        // Only drops the stream and keeps the session and its socket, so a later PLAY starts the
        // stream again from its start; contains() is checked first because operator[] would insert
        // an empty session.
        const auto stopPlaying = [&](const std::string& session) {
            if (sessions.contains(session))
                sessions[session].stream.reset();
        };
        char buffer[4096];
        while (!stopping) {
            pollfd readable{connection, POLLIN, 0};
            // The 20 ms timeout makes the loop check `stopping` at least that often; a timeout or
            // a poll error just retries.
            if (::poll(&readable, 1, 20) <= 0)
                continue;
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            // Zero means the client closed the connection and negative is an error; both end the
            // connection and its sessions.
            if (got <= 0)
                break;
            received.append(buffer, std::size_t(got));
            // Only the header block up to the blank line is taken as a request; each complete one
            // is cut from `received`, including its four terminator bytes, and answered before the
            // next.
            for (auto end = received.find("\r\n\r\n"); end != std::string::npos;
                 end = received.find("\r\n\r\n")) {
                const std::string request = received.substr(0, end + 4);
                received.erase(0, end + 4);
                const std::string method = request.substr(0, request.find(' '));
                // The default reply is 200 OK with the request's CSeq; error branches below
                // replace the whole head.
                std::string head = "RTSP/1.0 200 OK\r\nCSeq: " + field(request, "CSeq") + "\r\n";
                std::string body;
                std::string session = field(request, "Session");
                // A Session header may carry parameters, so "17349;timeout=60" becomes "17349".
                session = session.substr(0, session.find(';'));
                if (method == "OPTIONS") {
                    head += "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER\r\n";
                } else if (method == "DESCRIBE") {
                    body = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=Live\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                           "m=video 0 RTP/AVP 33\r\na=rtpmap:33 MP2T/90000\r\na=control:stream\r\n";
                    // The address the client asked by (a relay's, say).
                    const auto target = request.find(' ') + 1;
                    head += "Content-Base: " + request.substr(target, request.find(' ', target) - target) +
                            "/\r\nContent-Type: application/sdp\r\n";
                } else if (method == "SETUP") {
                    std::smatch ports;
                    const std::string transport = field(request, "Transport");
                    // The case-sensitive search refuses a transport with no client_port, and any
                    // that mentions TCP, with 461.
                    if (!std::regex_search(transport, ports, std::regex("client_port=([0-9]+)")) ||
                        transport.find("TCP") != std::string::npos) {
                        head =
                            "RTSP/1.0 461 Unsupported Transport\r\nCSeq: " + field(request, "CSeq") + "\r\n";
                    } else {
                        // The shared counter keeps IDs unique across connections: the third
                        // accepted SETUP gets "37349".
                        session = std::to_string(++sessions_) + "7349";
                        // Session cannot be moved, so operator[] builds it in place inside the map
                        // node.
                        Session& made = sessions[session];
                        made.clientPort = std::uint16_t(std::stoul(ports[1]));
                        const std::uint16_t serverPort = made.bind();
                        // The reply echoes the client's first port and that port plus one,
                        // whatever range the client sent, and advertises the bound port and the
                        // next one as the server ports.
                        head += "Session: " + session +
                                ";timeout=60\r\nTransport: RTP/AVP;unicast;client_port=" + ports[1].str() +
                                "-" + std::to_string(made.clientPort + 1) +
                                ";server_port=" + std::to_string(serverPort) + "-" +
                                std::to_string(serverPort + 1) + "\r\n";
                    }
                } else if (method == "PLAY" && sessions.contains(session)) {
                    head += "Session: " + session + "\r\n";
                    Session& played = sessions[session];
                    // A repeated PLAY while a stream is already running leaves that stream alone.
                    if (!played.stream)
                        played.stream = std::make_unique<DatagramStream>(stream_, seconds_, played.clientPort,
                                                                         true, played.socket);
                } else if (method == "TEARDOWN") {
                    // A TEARDOWN is answered 200 even when the session is unknown.
                    stopPlaying(session);
                } else if (method != "GET_PARAMETER") {
                    head = "RTSP/1.0 454 Session Not Found\r\nCSeq: " + field(request, "CSeq") + "\r\n";
                }
                const std::string answer =
                    head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
                // MSG_NOSIGNAL makes a closed peer show up as a failed send instead of raising
                // SIGPIPE; a short send also ends the connection.
                if (::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL) != ssize_t(answer.size()))
                    break;
            }
        }
        // Every stream is stopped before the map is destroyed.
        for (auto& [name, session] : sessions)
            stopPlaying(name);
    }

    // One client's RTP session: the port it listens on, the socket the stream is sent from, and
    // the stream itself, which is null whenever it is not playing.
    struct Session {
        std::uint16_t clientPort = 0;
        // What the stream is sent from.
        int socket = -1;
        std::unique_ptr<DatagramStream> stream;
        // Binds `socket` on loopback; its port.
        std::uint16_t bind() {
            std::uint16_t port = 0;
            socket = bindOnLoopback(SOCK_DGRAM, port);
            return port;
        }
        Session() = default;
        Session(Session&&) = delete;
        ~Session() {
            // The stream is released before the socket it sends from is closed.
            stream.reset();
            if (socket >= 0)
                ::close(socket);
        }
    };

    // The value of a request's header `name` ("" without it).
    static std::string field(const std::string& request, const std::string& name) {
        std::smatch value;
        // The pattern needs a CRLF before the name, so the request line never matches; the match
        // ignores case, and the first match wins. For example, "cseq: 4" gives "4" for "CSeq".
        return std::regex_search(request, value, std::regex("\r\n" + name + ": *([^\r]*)", std::regex::icase))
                   ? value[1].str()
                   : std::string();
    }

    const std::string stream_;
    const double seconds_;
    std::atomic<int> sessions_ = 0;
    // Last: it stops before what it serves with goes.
    LoopbackServer server_{
        [this](int connection, const std::atomic<bool>& stopping) { serve(connection, stopping); }};
};

} // namespace tandrel::testing

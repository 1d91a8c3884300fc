#pragma once
// Sources of the network protocols a layer streams from besides HTTP, served on loopback as a
// camera or an encoder serves them, with what their side counts of a client's connections: an
// RTSP server sending over UDP and an RTMP encoder (ffmpeg's own listener), each behind a
// CountingRelay; an SRT encoder listening (ffmpeg's); an encoder sending to a UDP port, bare or as
// RTP.
#include "support/CountingRelay.h"
#include "support/DatagramStream.h"
#include "support/Eventually.h"
#include "support/FFmpegListener.h"
#include "support/RtspHost.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tandrel::testing {

class ProtocolSource {
public:
    virtual ~ProtocolSource() = default;
    virtual std::string url() const = 0;
    // Readies the source for the next opening (an encoder serves one client and ends): false when
    // it cannot be.
    virtual bool ready() { return true; }
    // Called once a client asked for the source; false when what it does then fails.
    virtual bool asked() { return true; }
    // The connections clients made to it, and the sessions; none where its side cannot count them.
    virtual std::optional<int> connections() const { return std::nullopt; }
    virtual std::optional<int> sessions() const { return std::nullopt; }
    // What fails it as a TCP source fails (refusing, hanging, breaking off); none for UDP.
    virtual CountingRelay* relay() { return nullptr; }
};

namespace protocolSources {

// Sockets of this machine on `port` in `table` (/proc/net/udp, /proc/net/tcp) in the state `state`
// (its number there; 0: any).
inline int socketsOn(const char* table, std::uint16_t port, int state = 0) {
    std::ifstream lines(table);
    std::string line;
    std::getline(lines, line);
    int found = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, status;
        fields >> slot >> local >> remote >> status;
        const auto colon = local.find(':');
        found += colon != std::string::npos && std::stoul(local.substr(colon + 1), nullptr, 16) == port &&
                 (state == 0 || std::stoi(status, nullptr, 16) == state);
    }
    return found;
}
constexpr int tcpListening = 10;

// A port of `type` free on loopback (the next program to bind it takes it).
inline std::uint16_t freePort(int type) {
    std::uint16_t port = 0;
    ::close(bindOnLoopback(type, port));
    return port;
}

class Rtsp : public ProtocolSource {
public:
    Rtsp(const std::string& stream, double seconds) : host_(stream, seconds), relay_(host_.port()) {}
    std::string url() const override { return "rtsp://127.0.0.1:" + std::to_string(relay_.port()) + "/live"; }
    std::optional<int> connections() const override { return relay_.connections(); }
    std::optional<int> sessions() const override { return host_.sessions(); }
    CountingRelay* relay() override { return &relay_; }

private:
    RtspHost host_;
    CountingRelay relay_;
};

// H.264 and AAC, as encoders send RTMP.
class Rtmp : public ProtocolSource {
public:
    explicit Rtmp(std::filesystem::path clip) : clip_(std::move(clip)) {}
    std::string url() const override {
        return "rtmp://127.0.0.1:" + std::to_string(relay_.port()) + "/live/s";
    }
    bool ready() override {
        encoder_.reset();
        encoder_.emplace(
            clip_, std::vector<std::string>{"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency",
                                            "-g", "10", "-c:a", "aac", "-f", "flv", "-listen", "1",
                                            "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/s"});
        return encoder_->started() &&
               eventually([&] { return socketsOn("/proc/net/tcp", port_, tcpListening) > 0; });
    }
    std::optional<int> connections() const override { return relay_.connections(); }
    CountingRelay* relay() override { return &relay_; }

private:
    const std::filesystem::path clip_;
    const std::uint16_t port_ = freePort(SOCK_STREAM);
    CountingRelay relay_{port_};
    std::optional<FFmpegListener> encoder_;
};

class Srt : public ProtocolSource {
public:
    explicit Srt(std::filesystem::path clip) : clip_(std::move(clip)) {}
    std::string url() const override { return "srt://127.0.0.1:" + std::to_string(port_); }
    bool ready() override {
        encoder_.reset();
        encoder_.emplace(clip_,
                         std::vector<std::string>{"-c", "copy", "-f", "mpegts", url() + "?mode=listener"});
        return encoder_->started() && eventually([&] { return socketsOn("/proc/net/udp", port_) > 0; });
    }

private:
    const std::filesystem::path clip_;
    const std::uint16_t port_ = freePort(SOCK_DGRAM);
    std::optional<FFmpegListener> encoder_;
};

// Sends once a socket is bound to the port: a second would not be bound, or take none of the
// datagrams. As RTP (payload type 33) when asked.
class Udp : public ProtocolSource {
public:
    Udp(std::string stream, double seconds, bool rtp)
        : stream_(std::move(stream)), seconds_(seconds), rtp_(rtp) {}
    std::string url() const override {
        return (rtp_ ? "rtp://127.0.0.1:" : "udp://127.0.0.1:") + std::to_string(port_);
    }
    bool ready() override {
        sender_.reset();
        return true;
    }
    bool asked() override {
        if (!eventually([&] { return socketsOn("/proc/net/udp", port_) > 0; }))
            return false;
        sender_.emplace(stream_, seconds_, port_, rtp_);
        return true;
    }

private:
    const std::string stream_;
    const double seconds_;
    const bool rtp_;
    const std::uint16_t port_ = freePort(SOCK_DGRAM);
    std::optional<DatagramStream> sender_;
};

} // namespace protocolSources

// The protocols made here.
inline const std::vector<std::string>& sourceProtocols() {
    static const std::vector<std::string> protocols{"rtsp", "rtmp", "srt", "udp", "rtp"};
    return protocols;
}

// A source of `protocol` serving the MPEG-TS `clip` (`bytes` of it, that play for `seconds`); none
// when this FFmpeg cannot read the protocol.
inline std::unique_ptr<ProtocolSource> makeProtocolSource(const std::string& protocol,
                                                          const std::filesystem::path& clip,
                                                          const std::string& bytes, double seconds) {
    // RTSP is read by a demuxer of its own, the others by protocols.
    bool readable = protocol == "rtsp" && av_find_input_format("rtsp");
    void* walk = nullptr;
    while (const char* name = avio_enum_protocols(&walk, 0))
        readable = readable || protocol == name;
    if (!readable)
        return nullptr;
    if (protocol == "rtsp")
        return std::make_unique<protocolSources::Rtsp>(bytes, seconds);
    if (protocol == "rtmp")
        return std::make_unique<protocolSources::Rtmp>(clip);
    if (protocol == "srt")
        return std::make_unique<protocolSources::Srt>(clip);
    return std::make_unique<protocolSources::Udp>(bytes, seconds, protocol == "rtp");
}

} // namespace tandrel::testing

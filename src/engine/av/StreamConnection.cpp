#include "engine/av/StreamConnection.h"

#include "engine/av/FFmpegInput.h"
#include "engine/av/KeptBytes.h"
#include "engine/av/SessionStream.h"
#include "engine/av/SharedFetches.h"
#include "media/ffmpeg/FFmpegLog.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

namespace tandrel::av {

namespace {

// How often a decoder waiting for another's connecting or reading asks its own interruption.
constexpr auto waitStep = std::chrono::milliseconds(50);
// The most one read from the network takes, and the size of each demuxer's buffer.
constexpr int chunkBytes = 64 << 10;
constexpr int readerBufferBytes = 32 << 10;

} // namespace

struct StreamConnection::State {
    enum class Phase { idle, connecting, live, seekable, playlist, failed };

    State(std::string url, int readers) : url(std::move(url)), expected(readers) {}
    ~State() {
        if (connection)
            avio_closep(&connection);
    }

    // Live: drops what every reader has read, once every decoder expected has come, and what lies
    // further back than keptBytes. Under the mutex.
    void trim();

    std::mutex mutex;
    std::condition_variable changed;
    const std::string url;
    const int expected;
    Phase phase = Phase::idle;
    std::string failure;
    AVIOContext* connection = nullptr;
    // A source read through a session of its own, in place of `connection`.
    std::unique_ptr<SessionStream> session;
    // Playlist: the playlist as fetched, where it was fetched from, whether its connection could
    // seek, and what its demuxers fetch of it.
    std::vector<std::uint8_t> playlist;
    std::string playlistLocation;
    bool playlistSeekable = false;
    std::unique_ptr<SharedFetches> fetches;
    // Seekable: the connection went to a decoder, which then read the file's streams or failed to.
    bool handedOn = false;
    bool firstRead = false;
    // The interruption of the decoder on the network, asked by the connection's blocking calls.
    std::atomic<const std::function<bool()>*> onNetwork = nullptr;

    // Live: the bytes kept, from byte `keptFrom` of the stream on.
    std::deque<std::uint8_t> kept;
    std::int64_t keptFrom = 0;
    // A reader is on the network (alone: it reads into `chunk` without the mutex).
    bool reading = false;
    std::vector<std::uint8_t> chunk;
    // What the network answered when it ended (an error, or its end); 0 while it goes on.
    int ended = 0;
    struct Reader;
    std::vector<Reader*> readers;
    int attached = 0;
};

// What a decoder's input reads through: the opaque of the AVIOContext that attach makes.
struct StreamConnection::State::Reader {
    std::shared_ptr<State> state;
    const std::function<bool()>* interrupted;
    bool seekable;
    // Live: the next byte of the stream it reads.
    std::int64_t offset = 0;
};

void StreamConnection::State::trim() {
    const std::int64_t end = keptFrom + std::int64_t(kept.size());
    std::int64_t from = keptFrom;
    if (attached >= expected) {
        from = end;
        for (const Reader* reader : readers)
            from = std::min(from, reader->offset);
    }
    from = std::clamp(from, std::max(keptFrom, end - keptBytes), end);
    kept.erase(kept.begin(), kept.begin() + (from - keptFrom));
    keptFrom = from;
}

namespace {

using State = StreamConnection::State;
using Reader = State::Reader;

int networkInterrupted(void* opaque) {
    const std::function<bool()>* interrupted = static_cast<State*>(opaque)->onNetwork.load();
    return interrupted && (*interrupted)() ? 1 : 0;
}

// An interrupted read leaves the connection as it was: another reader carries on with it.
void forgetInterruption(AVIOContext& connection, int answer) {
    if (answer == AVERROR_EXIT) {
        connection.eof_reached = 0;
        connection.error = 0;
    }
}

// The next bytes of a live source into `s.chunk`: how many, or an FFmpeg error. Without the mutex,
// by the one reader on the network.
int readNetwork(State& s) {
    if (s.session) {
        s.chunk.clear();
        return s.session->read(s.chunk);
    }
    s.chunk.resize(chunkBytes);
    const int got = avio_read_partial(s.connection, s.chunk.data(), chunkBytes);
    forgetInterruption(*s.connection, got);
    return got;
}

int readLive(void* opaque, std::uint8_t* buffer, int size) {
    Reader& reader = *static_cast<Reader*>(opaque);
    State& s = *reader.state;
    std::unique_lock lock(s.mutex);
    for (;;) {
        reader.offset = std::max(reader.offset, s.keptFrom);
        if (const int count = copyKeptBytes(s.kept, s.keptFrom, reader.offset, buffer, size)) {
            s.trim();
            return count;
        }
        if (s.ended < 0)
            return s.ended;
        if ((*reader.interrupted)())
            return AVERROR_EXIT;
        if (s.reading) {
            s.changed.wait_for(lock, waitStep);
            continue;
        }
        s.reading = true;
        s.onNetwork = reader.interrupted;
        lock.unlock();
        const int got = readNetwork(s);
        lock.lock();
        s.reading = false;
        s.onNetwork = nullptr;
        if (got > 0)
            s.kept.insert(s.kept.end(), s.chunk.begin(), s.chunk.begin() + got);
        else if (got != AVERROR_EXIT)
            s.ended = got < 0 ? got : AVERROR_EOF;
        s.changed.notify_all();
        if (got == AVERROR_EXIT)
            return got;
    }
}

int readSeekable(void* opaque, std::uint8_t* buffer, int size) {
    AVIOContext& connection = *static_cast<Reader*>(opaque)->state->connection;
    const int got = avio_read_partial(&connection, buffer, size);
    forgetInterruption(connection, got);
    return got == 0 ? AVERROR_EOF : got;
}

std::int64_t seekSeekable(void* opaque, std::int64_t offset, int whence) {
    AVIOContext* connection = static_cast<Reader*>(opaque)->state->connection;
    if (whence & AVSEEK_SIZE)
        return avio_size(connection);
    return avio_seek(connection, offset, whence & ~AVSEEK_FORCE);
}

// An input reading `state`'s connection for a decoder. Under the state's mutex.
AVIOContext* makeReader(const std::shared_ptr<State>& state, const std::function<bool()>& interrupted,
                        bool seekable) {
    auto reader = std::make_unique<Reader>(Reader{state, &interrupted, seekable, state->keptFrom});
    auto* buffer = static_cast<unsigned char*>(av_malloc(readerBufferBytes));
    AVIOContext* input = buffer ? avio_alloc_context(buffer, readerBufferBytes, 0, reader.get(),
                                                     seekable ? readSeekable : readLive, nullptr,
                                                     seekable ? seekSeekable : nullptr)
                                : nullptr;
    if (!input) {
        av_free(buffer);
        throw DecodeError("out of memory opening " + state->url);
    }
    input->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    if (seekable) {
        state->handedOn = true;
        state->onNetwork = &interrupted;
    } else {
        state->readers.push_back(reader.get());
        ++state->attached;
    }
    reader.release();
    return input;
}

// A source that starts as a playlist does is read whole into `s.playlist`, and its connection
// closed (`playlist` true), so that every decoder reads it from there and fetches its parts through
// one store; any other is left at its start. 0, or the error that ended the reading. Without the
// mutex, by the decoder connecting.
int readPlaylist(State& s, AVIOContext*& connection, bool& playlist) {
    constexpr char tag[] = "#EXTM3U";
    constexpr int tagBytes = sizeof tag - 1;
    unsigned char head[tagBytes] = {};
    const int got = avio_read(connection, head, tagBytes);
    if (got != tagBytes || std::memcmp(head, tag, tagBytes) != 0) {
        // The bytes peeked at lie in the connection's buffer: going back costs no request.
        if (got > 0 && avio_seek(connection, 0, SEEK_SET) < 0)
            return AVERROR(EIO);
        return got == AVERROR_EXIT ? got : 0;
    }
    std::vector<std::uint8_t> bytes(head, head + tagBytes);
    for (;;) {
        if (std::int64_t(bytes.size()) > SharedFetches::defaultBoundBytes)
            return AVERROR_INVALIDDATA;
        const std::size_t from = bytes.size();
        bytes.resize(from + chunkBytes);
        const int read = avio_read(connection, bytes.data() + from, chunkBytes);
        bytes.resize(from + std::size_t(std::max(read, 0)));
        if (read == AVERROR_EOF || read == 0)
            break;
        if (read < 0)
            return read;
    }
    std::uint8_t* location = nullptr;
    s.playlistLocation = s.url;
    if (av_opt_get(connection, "location", AV_OPT_SEARCH_CHILDREN, &location) >= 0 && location && *location)
        s.playlistLocation = reinterpret_cast<const char*>(location);
    av_free(location);
    s.playlistSeekable = connection->seekable & AVIO_SEEKABLE_NORMAL;
    s.playlist = std::move(bytes);
    avio_closep(&connection);
    playlist = true;
    return 0;
}

// Connects `state` for the decoder interrupted by `interrupted`, its mutex held by `lock` (let go
// meanwhile). Throws DecodeError when it cannot.
void connect(State& s, std::unique_lock<std::mutex>& lock, const std::function<bool()>& interrupted) {
    s.phase = State::Phase::connecting;
    s.onNetwork = &interrupted;
    lock.unlock();
    const FFmpegErrorCapture capture;
    AVDictionary* options = nullptr;
    setOpeningOptions(&options, s.url);
    const AVIOInterruptCB callback{networkInterrupted, &s};
    AVIOContext* connection = nullptr;
    std::unique_ptr<SessionStream> session;
    int opened = SessionStream::opens(s.url)
                     ? SessionStream::open(s.url, callback, session)
                     : avio_open2(&connection, s.url.c_str(), AVIO_FLAG_READ, &callback, &options);
    av_dict_free(&options);
    bool playlist = false;
    if (opened >= 0 && connection)
        opened = readPlaylist(s, connection, playlist);
    if (opened < 0 && connection)
        avio_closep(&connection);
    const std::string reason = opened < 0 ? capture.reason(errorText(opened)) : std::string();
    lock.lock();
    s.onNetwork = nullptr;
    s.changed.notify_all();
    if (opened < 0) {
        // A decoder asked to stop leaves the connecting to the other.
        s.phase = opened == AVERROR_EXIT ? State::Phase::idle : State::Phase::failed;
        s.failure = "cannot open " + s.url + ": " + reason;
        throw DecodeError(s.failure);
    }
    if (playlist) {
        s.fetches = std::make_unique<SharedFetches>(s.expected);
        s.phase = State::Phase::playlist;
        return;
    }
    s.connection = connection;
    s.session = std::move(session);
    s.phase = connection && (connection->seekable & AVIO_SEEKABLE_NORMAL) ? State::Phase::seekable
                                                                          : State::Phase::live;
}

} // namespace

StreamConnection::StreamConnection(std::string url, int readers)
    : state_(std::make_shared<State>(std::move(url), readers)) {}

StreamConnection::~StreamConnection() = default;

bool StreamConnection::carries(const std::string& url) {
    static const std::set<std::string> network{"http", "https", "rtmp",    "rtmps", "rtmpt", "rtmpts",
                                               "srt",  "udp",   "udplite", "rtsp",  "rtsps", "rtp"};
    return network.contains(urlScheme(url));
}

AVIOContext* StreamConnection::attach(const std::function<bool()>& interrupted) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    // A decoder asked to stop connects no more: the other may have given up for the same reason.
    const auto stopped = [&] {
        if (interrupted())
            throw DecodeError("cannot open " + s.url + ": " + errorText(AVERROR_EXIT));
    };
    while (s.phase == State::Phase::connecting) {
        stopped();
        s.changed.wait_for(lock, waitStep);
    }
    if (s.phase == State::Phase::idle) {
        stopped();
        connect(s, lock, interrupted);
    }
    switch (s.phase) {
    case State::Phase::live:
        return makeReader(state_, interrupted, false);
    case State::Phase::playlist:
        return s.fetches->member(s.playlist, s.playlistLocation, s.playlistSeekable);
    case State::Phase::seekable:
        if (!s.handedOn)
            return makeReader(state_, interrupted, true);
        while (s.phase == State::Phase::seekable && !s.firstRead) {
            stopped();
            s.changed.wait_for(lock, waitStep);
        }
        if (s.phase == State::Phase::seekable)
            return nullptr;
        throw DecodeError(s.failure);
    default:
        throw DecodeError(s.failure);
    }
}

void StreamConnection::streamsRead(const std::string& failure, bool stopped) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (s.phase != State::Phase::seekable || s.firstRead)
        return;
    s.firstRead = true;
    if (!failure.empty() && !stopped) {
        s.phase = State::Phase::failed;
        s.failure = failure;
    }
    s.changed.notify_all();
}

bool releaseReader(AVIOContext* input) {
    if (SharedFetches::release(input))
        return true;
    if (!input || (input->read_packet != readLive && input->read_packet != readSeekable))
        return false;
    std::unique_ptr<Reader> reader(static_cast<Reader*>(input->opaque));
    av_freep(&input->buffer);
    avio_context_free(&input);
    State& s = *reader->state;
    std::lock_guard lock(s.mutex);
    if (reader->seekable) {
        // The decoder it went to was its only reader.
        s.onNetwork = nullptr;
        avio_closep(&s.connection);
    } else {
        std::erase(s.readers, reader.get());
        s.trim();
    }
    return true;
}

} // namespace tandrel::av

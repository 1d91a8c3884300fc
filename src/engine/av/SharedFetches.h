#pragma once
// What the decoders of one opening of a playlist stream read besides the playlist itself: its
// segments, keys, variant playlists and reloads. The picture decoder and the sound decoder each
// ask for every one of them; a host is asked once: the first decoder to ask fetches it and keeps
// its bytes as they come, and the other reads them from there. A resource is let go once every
// decoder has read it (or left), or when the store outgrows its bound (oldest first; a decoder
// that asks later fetches it again). A resource a decoder asks for again (a live playlist's
// reload) is a new fetch, which the other decoder's next asking shares in turn. A failed fetch
// fails each decoder once with the same answer; one given up because its decoder was asked to
// stop is fetched again by the next.
//
// FFmpeg's kept-alive HTTP connection needs its own input under the demuxer: each resource is
// fetched over a connection of its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace tandrel::av {

class SharedFetches {
public:
    static constexpr std::int64_t defaultBoundBytes = std::int64_t(32) << 20;
    static constexpr std::size_t defaultBoundResources = 64;

    // `readers`: how many decoders read each resource.
    explicit SharedFetches(int readers, std::int64_t boundBytes = defaultBoundBytes,
                           std::size_t boundResources = defaultBoundResources);
    ~SharedFetches();
    SharedFetches(const SharedFetches&) = delete;
    SharedFetches& operator=(const SharedFetches&) = delete;

    // An input over `bytes` (a playlist fetched already) for the next decoder, which takes one of
    // the readers' places until the input is let go (see release). Its demuxer learns `location`
    // as the playlist's address (where a redirect led), which relative addresses are resolved
    // against. `seekable`: as the connection it came from was.
    AVIOContext* member(std::vector<std::uint8_t> bytes, const std::string& location, bool seekable);

    // Makes `context`, whose input `member` gave, open what its demuxer reads through the store.
    // False, leaving it alone, for any other input.
    static bool serveParts(AVFormatContext& context);

    // `url` for the decoder whose input is `member`, as FFmpeg's io_open does: 0 and the input in
    // `input`, or the answer of the fetch (the same for each decoder). `options` are the
    // demuxer's for the request (a byte range, a key); `interrupt` the decoder's.
    static int open(AVIOContext& member, const std::string& url, AVDictionary** options,
                    const AVIOInterruptCB& interrupt, AVIOContext** input);

    // Frees `input` when the store made it (true), a member giving its place up; false for any
    // other input, left alone.
    static bool release(AVIOContext* input);

    // What the store keeps now (for tests and logs).
    std::size_t keptResources() const;
    std::int64_t keptBytes() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace tandrel::av

// The store the decoders of one playlist stream fetch its parts through: a resource both decoders
// read is asked of its host once and let go once both read it; a failure answers each decoder
// once; a resource asked for again by the same decoder (a reload) is fetched again and shared in
// its turn; a decoder that left holds nothing back; past its bound the store lets the oldest go,
// and a decoder asking for it later fetches it again.
#include "engine/av/SharedFetches.h"
#include "support/PlaylistHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tandrel::av {
namespace {

struct InputRelease {
    void operator()(AVIOContext* input) const { SharedFetches::release(input); }
};
using Input = std::unique_ptr<AVIOContext, InputRelease>;

class SharedFetchesTest : public ::testing::Test {
protected:
    // A decoder's member of `fetches`, as its playlist's input.
    static Input member(SharedFetches& fetches) {
        const std::string playlist = "#EXTM3U\n";
        return Input(
            fetches.member({playlist.begin(), playlist.end()}, "http://127.0.0.1/playlist.m3u8", false));
    }

    // All of `path` that `reader` gets: its bytes, or "error N".
    std::string fetch(AVIOContext& reader, const std::string& path) {
        AVIOContext* opened = nullptr;
        const int answer = SharedFetches::open(reader, host.url(path), nullptr, {}, &opened);
        if (answer < 0)
            return "error " + std::to_string(answer);
        const Input input(opened);
        std::string bytes;
        unsigned char chunk[4096];
        for (int got; (got = avio_read(input.get(), chunk, sizeof chunk)) > 0;)
            bytes.append(reinterpret_cast<const char*>(chunk), std::size_t(got));
        return bytes;
    }

    testing::PlaylistHost host;
};

TEST_F(SharedFetchesTest, BothDecodersReadOneFetchThatIsThenLetGo) {
    const std::string part(100'000, 'p');
    host.put("/part.ts", part);
    SharedFetches fetches(2);
    const Input pictures = member(fetches);
    const Input sound = member(fetches);
    EXPECT_EQ(fetch(*pictures, "/part.ts"), part);
    EXPECT_EQ(fetches.keptResources(), 1u);
    EXPECT_EQ(fetch(*sound, "/part.ts"), part);
    EXPECT_EQ(host.asked()["/part.ts"], 1);
    EXPECT_EQ(fetches.keptResources(), 0u);
    EXPECT_EQ(fetches.keptBytes(), 0);

    // A failure answers each once, from one request.
    const std::string missing = fetch(*pictures, "/missing.ts");
    EXPECT_EQ(missing, "error " + std::to_string(AVERROR_HTTP_NOT_FOUND));
    EXPECT_EQ(fetch(*sound, "/missing.ts"), missing);
    EXPECT_EQ(host.asked()["/missing.ts"], 1);
    EXPECT_EQ(fetches.keptResources(), 0u);
}

// A live playlist changes between reloads: each decoder's n-th reload reads the n-th fetch.
TEST_F(SharedFetchesTest, EachReloadIsFetchedOnceAndReadInTurn) {
    int version = 0;
    host.make("/live.m3u8", [&] { return "version " + std::to_string(++version); });
    SharedFetches fetches(2);
    const Input pictures = member(fetches);
    const Input sound = member(fetches);
    EXPECT_EQ(fetch(*pictures, "/live.m3u8"), "version 1");
    EXPECT_EQ(fetch(*pictures, "/live.m3u8"), "version 2");
    EXPECT_EQ(fetch(*sound, "/live.m3u8"), "version 1");
    EXPECT_EQ(fetch(*sound, "/live.m3u8"), "version 2");
    EXPECT_EQ(fetch(*sound, "/live.m3u8"), "version 3");
    EXPECT_EQ(fetch(*pictures, "/live.m3u8"), "version 3");
    EXPECT_EQ(host.asked()["/live.m3u8"], 3);
    EXPECT_EQ(fetches.keptResources(), 0u);
}

// What the other decoder has not read is kept for it within the bound; once a decoder left, what
// it would have read is not kept.
TEST_F(SharedFetchesTest, TheBoundAndALeavingDecoderLetResourcesGo) {
    for (int i = 0; i < 3; ++i)
        host.put("/part" + std::to_string(i) + ".ts", std::string(1000, char('a' + i)));
    struct Case {
        const char* name;
        std::int64_t boundBytes;
        std::size_t boundResources;
        // Requests of the first one once the sound read it too.
        int partZeroAsked;
    };
    const Case cases[] = {
        {"within the bound", 1 << 20, 8, 1},
        {"over the count", 1 << 20, 2, 2},
        {"over the bytes", 2500, 8, 2},
        {"one part over the bytes", 500, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = host.asked()["/part0.ts"];
        SharedFetches fetches(2, c.boundBytes, c.boundResources);
        const Input pictures = member(fetches);
        Input sound = member(fetches);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(fetch(*pictures, "/part" + std::to_string(i) + ".ts"),
                      std::string(1000, char('a' + i)));
        EXPECT_LE(fetches.keptBytes(), c.boundBytes);
        EXPECT_LE(fetches.keptResources(), c.boundResources);
        EXPECT_EQ(fetch(*sound, "/part0.ts"), std::string(1000, 'a'));
        EXPECT_EQ(host.asked()["/part0.ts"] - before, c.partZeroAsked);
        sound.reset();
        EXPECT_EQ(fetches.keptResources(), 0u) << "kept for no decoder";
    }
}

} // namespace
} // namespace tandrel::av

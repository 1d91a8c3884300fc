// Media is opened only through files and the network protocols layers stream from: FFmpeg's own
// protocols that read other files or pipes are refused.
#include "engine/av/FFmpegInput.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

namespace tandrel::av {
namespace {

TEST(InputProtocols, FilesOpenAndProtocolsThatReadOtherThingsAreRefused) {
    const auto clip = sharedClip("protocols.mov", "color=c=gray:s=16x16:r=25:d=1");
    ASSERT_TRUE(clip);
    std::function<bool()> interrupted = [] { return false; };
    int streamIndex = -1;
    const AVCodec* decoder = nullptr;
    EXPECT_TRUE(openInput(clip->string(), interrupted, AVMEDIA_TYPE_VIDEO, streamIndex, decoder));
    EXPECT_TRUE(openInput("file:" + clip->string(), interrupted, AVMEDIA_TYPE_VIDEO, streamIndex, decoder));
    for (const std::string& url :
         {"concat:" + clip->string() + "|" + clip->string(), "subfile,,start,0,end,0,,:" + clip->string(),
          std::string("pipe:0"), std::string("fd:0")})
        EXPECT_THROW(openInput(url, interrupted, AVMEDIA_TYPE_VIDEO, streamIndex, decoder), DecodeError)
            << url;
}

} // namespace
} // namespace tandrel::av

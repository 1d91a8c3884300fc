// Media keys: which layers play the same media (equality and hashing) and which key a layer has.
#include "media/MediaKey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

namespace tandrel {
namespace {

// Builds a video-file key that always names "clip.mov", so the tests below vary only the in and
// out trims.
MediaKey video(double in, double out) {
    return MediaKey(MediaKey::VideoFile{MediaName{"clip.mov"}, in, out});
}

TEST(MediaKey, EqualityFollowsCaseAndPayload) {
    EXPECT_NE(video(0, 0), video(0, 5)); // a new out-trim rebuilds the frame source
    EXPECT_NE(MediaKey(MediaKey::ImageFile{MediaName{"clip.mov"}}), video(0, 0));
    EXPECT_NE(MediaKey(MediaKey::VideoNDI{"Cam", false}), MediaKey(MediaKey::VideoNDI{"Cam", true}));
    EXPECT_NE(MediaKey(MediaKey::VideoCapture{"x"}), MediaKey(MediaKey::VideoStream{"x"}));
    EXPECT_EQ(MediaKey(MediaKey::VideoStream{"rtsp://a"}), MediaKey(MediaKey::VideoStream{"rtsp://a"}));
    double nan = std::nan("");
    // A NaN trim never equals itself, so two keys with NaN trims stay unequal even when built
    // alike.
    EXPECT_NE(video(nan, 0), video(nan, 0));
}

TEST(MediaKey, NegativeZeroTrimIsZeroForEqualityAndHash) {
    EXPECT_EQ(video(0.0, 0.0), video(-0.0, -0.0));
    // Equal keys need equal hashes, or 0.0 and -0.0 trims would land in different buckets.
    EXPECT_EQ(video(0.0, 0.0).hash(), video(-0.0, -0.0).hash());
    std::unordered_set<MediaKey> keys{video(0.0, 2.0), video(-0.0, 2.0), video(1.0, 2.0)};
    // The -0.0 key duplicates the first, leaving 2 of the 3 keys.
    EXPECT_EQ(keys.size(), 2u);
}

TEST(MediaKey, KeyOfALayer) {
    // An absent out trim is expected to become 0, matching video(1.5, 0).
    EXPECT_EQ(mediaKeyForLayer(LayerKind::videoFile, "clip.mov", 1.5, std::nullopt), video(1.5, 0));
    EXPECT_EQ(mediaKeyForLayer(LayerKind::imageFile, "still.png"),
              MediaKey(MediaKey::ImageFile{MediaName{"still.png"}}));
    // A key built from a layer expects the NDI flag to be false.
    EXPECT_EQ(mediaKeyForLayer(LayerKind::videoNDI, "Cam"), MediaKey(MediaKey::VideoNDI{"Cam", false}));
    EXPECT_EQ(mediaKeyForLayer(LayerKind::videoCapture, "dev"), MediaKey(MediaKey::VideoCapture{"dev"}));
    EXPECT_EQ(mediaKeyForLayer(LayerKind::videoStream, "rtsp://a"),
              MediaKey(MediaKey::VideoStream{"rtsp://a"}));
    // Blank and info layers, and a layer with no media name, get an empty result.
    EXPECT_FALSE(mediaKeyForLayer(LayerKind::blank, "x"));
    EXPECT_FALSE(mediaKeyForLayer(LayerKind::info, "x"));
    EXPECT_FALSE(mediaKeyForLayer(LayerKind::videoFile, std::nullopt));
}

} // namespace
} // namespace tandrel

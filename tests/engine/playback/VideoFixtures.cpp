/*
 * Fixture names map to an ffmpeg lavfi filter and encoder options that sharedClip turns into a
 * clip; any other name becomes a damaged file, made once in a static temporary folder. Counter
 * clips paint picture N a flat luma of 16 + 2 × N, which frameIndexOfLuma reads back.
 */
#include "engine/playback/VideoFixtures.h"

#include "support/TemporaryFolder.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace tandrel {

namespace {

struct Recipe {
    std::string filter;
    std::string options;
};

// Neutral chroma at 128 keeps each picture grey. At 30 pictures a second for 4 s the last of 120
// pictures has luma 16 + 2 × 119 = 254, which still fits in 8 bits.
const std::string counter = ",geq=lum='16+2*N':cb=128:cr=128";
// Quantiser 0 keeps the luma exact so indices decode back unchanged; -g 12 puts a key picture
// every 12.
const std::string lossless = "-c:v libx264 -qp 0 -g 12";
const std::string small = "-c:v libx264";

const std::map<std::string, Recipe, std::less<>> recipes = {
    {"counter25.mp4", {"nullsrc=s=64x64:r=25:d=4" + counter, lossless}},
    {"counter30.mp4", {"nullsrc=s=64x64:r=30:d=4" + counter, lossless}},
    {"ten-seconds.mp4", {"color=c=gray:s=16x16:r=10:d=10", small}},
    {"timescale1000.mkv", {"color=c=gray:s=16x16:r=24:d=1", small}},
    {"timescale24.mp4", {"color=c=gray:s=16x16:r=24:d=1", small + " -video_track_timescale 24"}},
    {"wide.mp4", {"color=c=gray:s=32x16:r=10:d=1", small}},
    {"counter25.ts", {"nullsrc=s=64x64:r=25:d=2" + counter, lossless}},
    {"pq.mkv",
     {"color=c=gray:s=16x16:r=10:d=1,format=yuv420p10le",
      "-c:v ffv1 -pix_fmt yuv420p10le -color_trc smpte2084 -color_primaries bt2020 -colorspace bt2020nc"}},
};

// Every name except not-video.txt becomes the first half of counter25.mp4. An existing file is
// returned as is, so each damaged file is written once.
std::filesystem::path damagedFile(const std::string& name) {
    static TemporaryFolder folder;
    const std::filesystem::path path = folder.path() / name;
    if (std::filesystem::exists(path))
        return path;
    if (name == "not-video.txt") {
        std::ofstream(path) << "plain text, not a picture\n";
    } else {
        // The index of an MP4 file comes last: half a file has none.
        const std::filesystem::path whole = videoFixture("counter25.mp4");
        std::filesystem::copy_file(whole, path);
        std::filesystem::resize_file(path, std::filesystem::file_size(whole) / 2);
    }
    return path;
}

} // namespace

std::filesystem::path videoFixture(const std::string& name) {
    auto recipe = recipes.find(name);
    if (recipe == recipes.end())
        return damagedFile(name);
    std::optional<std::filesystem::path> clip =
        sharedClip(name, recipe->second.filter, recipe->second.options);
    EXPECT_TRUE(clip) << "cannot make " << name;
    return clip.value_or(std::filesystem::path());
}

int frameIndexOfLuma(unsigned luma) {
    // Adding 1 before halving rounds to the nearest index, so a luma one level off still maps back
    // to its picture: 66 and 65 both give 25.
    return (int(luma) - 16 + 1) / 2;
}

} // namespace tandrel

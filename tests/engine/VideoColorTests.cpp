// Video pictures reach the GPU as their planes and are converted there: a 2 × 2 pattern of
// colours encoded with each matrix, range, depth and plane layout reads back, upright, within
// 2/255 of the colours it was made from.
#include "GpuFixture.h"
#include "engine/av/MediaDecoder.h"
#include "support/CaseNames.h"
#include "support/VideoClips.h"

#include <array>

namespace tandrel::test {
namespace {

// Top left, top right, bottom left, bottom right, as 8-bit sRGB.
constexpr std::array<std::array<int, 3>, 4> patches = {
    {{176, 48, 32}, {40, 160, 72}, {48, 64, 200}, {128, 128, 128}}};

std::string patternFilter(const std::string& conversion) {
    std::string graph;
    const char* labels[] = {"a", "b", "c", "d"};
    for (std::size_t i = 0; i < patches.size(); ++i) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "0x%02X%02X%02X", patches[i][0], patches[i][1], patches[i][2]);
        graph += std::string("color=c=") + colour + ":s=32x32,format=gbrp[" + labels[i] + "];";
    }
    return graph + "[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack," + conversion + "[out0]";
}

struct Encoding {
    const char* name;       // with the container's extension
    const char* conversion; // ffmpeg filters from RGB to the stored format
    const char* options;
    friend void PrintTo(const Encoding& e, std::ostream* os) { *os << e.name; }
};

class VideoColorTest : public GpuTest, public ::testing::WithParamInterface<Encoding> {};

TEST_P(VideoColorTest, PatternReadsBackWithinTwoStepsOfItsColours) {
    const Encoding& encoding = GetParam();
    auto clip = sharedClip(encoding.name, patternFilter(encoding.conversion),
                           std::string("-frames:v 1 ") + encoding.options);
    ASSERT_TRUE(clip);
    av::MediaDecoder decoder(clip->string(), [] { return false; });
    av::VideoPicturePointer picture = decoder.nextPicture();
    ASSERT_TRUE(picture);
    const Pixels pixels = read(ImageRecipe::video(picture), {0, 0, 64, 64});
    const double centres[4][2] = {{16, 48}, {48, 48}, {16, 16}, {48, 16}};
    for (std::size_t i = 0; i < patches.size(); ++i) {
        const Rgba expected{patches[i][0] / 255.0, patches[i][1] / 255.0, patches[i][2] / 255.0, 1};
        EXPECT_RGBA_NEAR(pixels.at(centres[i][0], centres[i][1]), expected, 2.0 / 255) << "patch " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, VideoColorTest,
    ::testing::Values(
        Encoding{"bt601-limited.mkv", "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p",
                 "-c:v ffv1 -pix_fmt yuv420p -colorspace smpte170m -color_range tv"},
        Encoding{"bt709-limited.mkv", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
                 "-c:v ffv1 -pix_fmt yuv420p -colorspace bt709 -color_range tv"},
        Encoding{"bt709-full.mkv", "scale=out_color_matrix=bt709:out_range=pc,format=yuv420p",
                 "-c:v ffv1 -pix_fmt yuv420p -colorspace bt709 -color_range pc"},
        Encoding{"bt2020-10bit.mkv", "scale=out_color_matrix=bt2020:out_range=tv,format=yuv420p10le",
                 "-c:v ffv1 -pix_fmt yuv420p10le -colorspace bt2020nc -color_range tv"},
        Encoding{"bt709-422-10bit.mkv", "scale=out_color_matrix=bt709:out_range=tv,format=yuv422p10le",
                 "-c:v ffv1 -pix_fmt yuv422p10le -colorspace bt709 -color_range tv"},
        Encoding{"bt709-444.mkv", "scale=out_color_matrix=bt709:out_range=tv,format=yuv444p",
                 "-c:v ffv1 -pix_fmt yuv444p -colorspace bt709 -color_range tv"},
        Encoding{"nv12.mkv", "scale=out_color_matrix=bt709:out_range=tv,format=nv12",
                 "-c:v rawvideo -pix_fmt nv12 -colorspace bt709 -color_range tv"},
        Encoding{"rgb24.nut", "format=rgb24", "-c:v rawvideo -pix_fmt rgb24"}),
    NameByField<&Encoding::name>{});

} // namespace
} // namespace tandrel::test

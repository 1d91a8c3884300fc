// Video pictures reach the GPU as their planes and are converted there: a 2 × 2 pattern of
// colours encoded with each matrix, range, depth and plane layout reads back, upright, within
// 2/255 of the colours it was made from; pictures made in memory convert each pixel from its own
// samples and the chroma interpolated at its centre.
#include "GpuFixture.h"
#include "SyntheticVideo.h"
#include "engine/av/MediaDecoder.h"
#include "engine/image/VideoConversion.h"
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
        Encoding{"rgb24.nut", "format=rgb24", "-c:v rawvideo -pix_fmt rgb24"},
        // An alpha plane (opaque here) goes to the GPU as one more plane.
        Encoding{"yuva420p-bt709-limited.mkv", "scale=out_color_matrix=bt709:out_range=tv,format=yuva420p",
                 "-c:v ffv1 -pix_fmt yuva420p -colorspace bt709 -color_range tv"},
        Encoding{"yuva444p10-bt2020-full.mkv",
                 "scale=out_color_matrix=bt2020:out_range=pc,format=yuva444p10le",
                 "-c:v ffv1 -pix_fmt yuva444p10le -colorspace bt2020nc -color_range pc"},
        // Formats the GPU does not sample are converted on the CPU with their own matrix and range.
        Encoding{"yuv440p-bt709-full.mkv", "scale=out_color_matrix=bt709:out_range=pc,format=yuv440p",
                 "-c:v ffv1 -pix_fmt yuv440p -colorspace bt709 -color_range pc"},
        Encoding{"yuv420p9-bt2020-limited.mkv",
                 "scale=out_color_matrix=bt2020:out_range=tv,format=yuv420p9le",
                 "-c:v ffv1 -pix_fmt yuv420p9le -colorspace bt2020nc -color_range tv"}),
    NameByField<&Encoding::name>{});

TEST_F(GpuTest, AlphaPlaneGivesEachPixelItsOpacity) {
    auto clip = sharedClip("half-transparent.mkv",
                           "color=c=0xB03020:s=32x32,format=gbrap,colorchannelmixer=aa=0.5,"
                           "scale=out_color_matrix=bt709:out_range=tv,format=yuva444p10le[out0]",
                           "-frames:v 1 -c:v ffv1 -pix_fmt yuva444p10le -colorspace bt709 -color_range tv");
    ASSERT_TRUE(clip);
    av::MediaDecoder decoder(clip->string(), [] { return false; });
    av::VideoPicturePointer picture = decoder.nextPicture();
    ASSERT_TRUE(picture);
    const double alpha = 0.5;
    const Pixels pixels = read(ImageRecipe::video(picture), {0, 0, 32, 32});
    // Premultiplied: the colour scaled by its opacity.
    EXPECT_RGBA_NEAR(pixels.at(16, 16),
                     (Rgba{176 / 255.0 * alpha, 48 / 255.0 * alpha, 32 / 255.0 * alpha, alpha}), 2.0 / 255);
}

class VideoPlanesTest : public GpuTest, public ::testing::WithParamInterface<VideoFormatCase> {};

// Where luma sample `t` reads chroma, in chroma samples: centred chroma lies between the luma
// samples it covers, sited chroma on the first or the last of them.
double chromaPosition(int t, int shift, av::ChromaSiting siting) {
    const double span = 1 << shift;
    switch (siting) {
    case av::ChromaSiting::first:
        return t / span;
    case av::ChromaSiting::last:
        return (t + 1) / span - 1;
    case av::ChromaSiting::centred:
        break;
    }
    return (t + 0.5) / span - 0.5;
}

// The colour of luma, chroma and chroma codes with `alpha`, premultiplied.
Rgba converted(const VideoConversion& conversion, const std::array<double, 3>& codes, double alpha) {
    Rgba rgba{0, 0, 0, alpha};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            rgba[std::size_t(r)] += conversion.matrix[std::size_t(3 * r + k)] *
                                    (codes[std::size_t(k)] * conversion.scale[std::size_t(k)] -
                                     conversion.offset[std::size_t(k)]) *
                                    alpha;
    return rgba;
}

// What the pixel (x, row from the top) converts to: chroma samples are linear in their position,
// so the chroma at the pixel's centre is that linear function there (away from the edges).
std::optional<Rgba> expectedPixel(const VideoFormatCase& c, int x, int row, const av::VideoPicture& picture) {
    const av::PlaneFormat& f = c.format;
    const VideoConversion conversion = videoConversion(f, c.matrix, c.fullRange);
    std::array<double, 3> codes{};
    double alpha = 1;
    if (f.layout == av::PlaneLayout::packedRgb) {
        for (int k = 0; k < 3; ++k)
            codes[std::size_t(k)] = syntheticCode(c, 0, x, row, f.channelOffsets[std::size_t(k)], 0);
        if (f.channelOffsets[3] >= 0)
            alpha = syntheticCode(c, 0, x, row, f.channelOffsets[3], 0) / 255.0;
    } else {
        // In chroma samples: centred chroma lies between the luma samples it covers, cosited
        // chroma on the first of them.
        const double qx = chromaPosition(x, f.chromaShiftX, f.chromaSitingX),
                     qy = chromaPosition(row, f.chromaShiftY, f.chromaSitingY);
        const av::VideoPlane& chroma = picture.planes[1];
        if (qx < 0 || qy < 0 || qx > chroma.width - 1 || qy > chroma.height - 1)
            return std::nullopt;
        codes[0] = syntheticCode(c, 0, x, row, 0, 0);
        // Linear: the value at q is the mix of its neighbours, read at two integer positions.
        auto at = [&](int component, double u, double v) {
            const int i = int(std::floor(u)), j = int(std::floor(v));
            const int plane = f.layout == av::PlaneLayout::yuvSemiPlanar ? 1 : 1 + component;
            const int k = f.layout == av::PlaneLayout::yuvSemiPlanar ? component : 0;
            const double c00 = syntheticCode(c, plane, i, j, k, 0);
            const double dx = syntheticCode(c, plane, i + 1, j, k, 0) - c00;
            const double dy = syntheticCode(c, plane, i, j + 1, k, 0) - c00;
            return c00 + dx * (u - i) + dy * (v - j);
        };
        codes[1] = at(0, qx, qy);
        codes[2] = at(1, qx, qy);
    }
    return converted(conversion, codes, alpha);
}

TEST_P(VideoPlanesTest, EachPixelConvertsFromItsSamples) {
    const VideoFormatCase& c = GetParam();
    const int width = 14, height = 10;
    av::VideoPicturePointer picture = syntheticVideo(c, width, height, 0);
    const Pixels pixels = read(ImageRecipe::video(picture), {0, 0, width, height});
    int compared = 0;
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            if (auto expected = expectedPixel(c, x, row, *picture); expected && ++compared) {
                ASSERT_TRUE(rgbaNear(pixels.at(x, height - 1 - row), *expected, 2e-3))
                    << "at (" << x << ", " << row << ") from the top";
            }
    EXPECT_GT(compared, width * height / 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoPlanesTest, ::testing::ValuesIn(videoFormatCases()),
                         NameByField<&VideoFormatCase::name>{});

// Decoded 4:2:0 whose stream says where its chroma sits: each pixel converts from the chroma
// interpolated at its own place, not at the centre. Random chroma makes any misplacement show.
struct SitingCase {
    const char* name; // as ffmpeg's chroma_sample_location names it
    av::ChromaSiting across;
    av::ChromaSiting down;
    friend void PrintTo(const SitingCase& c, std::ostream* os) { *os << c.name; }
};

class ChromaSitingTest : public GpuTest, public ::testing::WithParamInterface<SitingCase> {};

TEST_P(ChromaSitingTest, ChromaIsReadWhereTheStreamSitsIt) {
    const std::string siting = GetParam().name;
    auto clip =
        sharedClip("chroma-" + siting + ".mp4",
                   "nullsrc=s=32x32,format=yuv420p,geq=lum='64+4*X':cb='random(1)*255':cr='random(2)*255'",
                   "-frames:v 1 -c:v libx264 -qp 0 -pix_fmt yuv420p -chroma_sample_location " + siting);
    ASSERT_TRUE(clip);
    av::MediaDecoder decoder(clip->string(), [] { return false; });
    av::VideoPicturePointer picture = decoder.nextPicture();
    ASSERT_TRUE(picture);
    const av::VideoPicture& p = *picture;
    const av::PlaneFormat& f = p.format;
    const VideoConversion conversion = videoConversion(f, p.matrix, p.fullRange);
    const Pixels pixels = read(ImageRecipe::video(picture), {0, 0, double(p.width), double(p.height)});
    double worst = 0;
    for (int row = 0; row < p.height; ++row)
        for (int x = 0; x < p.width; ++x) {
            const double qx = chromaPosition(x, f.chromaShiftX, GetParam().across),
                         qy = chromaPosition(row, f.chromaShiftY, GetParam().down);
            const int i = int(std::floor(qx)), j = int(std::floor(qy));
            if (i < 0 || j < 0 || i + 1 >= p.planes[1].width || j + 1 >= p.planes[1].height)
                continue;
            auto bilinear = [&](int plane) {
                const double u = qx - i, v = qy - j;
                return (1 - v) * ((1 - u) * p.sample(plane, i, j) + u * p.sample(plane, i + 1, j)) +
                       v * ((1 - u) * p.sample(plane, i, j + 1) + u * p.sample(plane, i + 1, j + 1));
            };
            const Rgba expected =
                converted(conversion, {double(p.sample(0, x, row)), bilinear(1), bilinear(2)}, 1);
            const Rgba& actual = pixels.at(x, p.height - 1 - row);
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(actual[std::size_t(k)] - expected[std::size_t(k)]));
        }
    EXPECT_LT(worst, 3.0 / 255) << "worst difference " << worst * 255 << "/255";
}

INSTANTIATE_TEST_SUITE_P(
    Sitings, ChromaSitingTest,
    ::testing::Values(SitingCase{"bottomleft", av::ChromaSiting::first, av::ChromaSiting::last},
                      SitingCase{"bottom", av::ChromaSiting::centred, av::ChromaSiting::last},
                      SitingCase{"topleft", av::ChromaSiting::first, av::ChromaSiting::first},
                      SitingCase{"top", av::ChromaSiting::centred, av::ChromaSiting::first},
                      SitingCase{"left", av::ChromaSiting::first, av::ChromaSiting::centred},
                      SitingCase{"center", av::ChromaSiting::centred, av::ChromaSiting::centred}),
    NameByField<&SitingCase::name>{});

} // namespace
} // namespace tandrel::test

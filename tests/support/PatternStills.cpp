/*
 * Makes a 96 by 64 test still of the requested kind in a folder and returns its path, a reference
 * image and the kind's number from the table (8 for jpg, jpeg, webp, avif, heic and heif, 0 for
 * the others). SVG is written by hand. HEIC and HEIF are encoded by heif-enc from a PNG made with
 * makeVideo, and every other kind is made directly by makeVideo with the table's encoder options.
 * Any failed step or unknown kind yields nullopt.
 */
#include "support/PatternStills.h"

#include "support/VideoClips.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <utility>

namespace tandrel {

std::optional<PatternStill> patternStill(const TemporaryFolder& folder, const std::string& kind) {
    const std::filesystem::path file = folder.path() / ("pattern." + kind);
    if (kind == "svg") {
        std::ofstream svg(file);
        svg << R"(<svg xmlns="http://www.w3.org/2000/svg" width="96" height="64">)"
               R"(<rect width="96" height="64" fill="#1060c0"/><rect width="48" height="32" fill="#f0a010"/>)"
               R"(<rect x="48" y="32" width="48" height="32" fill="#20b040"/></svg>)";
        if (!svg.flush())
            return std::nullopt;
        // The SVG is its own reference, with 0 as its number.
        return PatternStill{file, file, 0};
    }
    if (kind == "heic" || kind == "heif") {
        const auto source = folder.path() / (kind + "-source.png");
        // The half-transparent PNG that heif-enc encodes is kept and returned as the reference
        // image.
        if (!makeVideo(source, "testsrc2=s=96x64,format=rgba,colorchannelmixer=aa=0.5",
                       "-c:v png -pix_fmt rgba -frames:v 1 -update 1") ||
            std::system(("heif-enc -q 90 '" + source.string() + "' -o '" + file.string() + "' > /dev/null")
                            .c_str()) != 0)
            return std::nullopt;
        return PatternStill{file, source, 8};
    }
    // Each kind maps to the FFmpeg options that follow the filter, paired with its number.
    // Variants such as native.jp2 and raw.tga share an extension with another kind but differ in
    // options.
    const std::map<std::string, std::pair<std::string, int>> encodings{
        {"png", {"-c:v png -pix_fmt rgb24", 0}},
        {"jpg", {"-c:v mjpeg -pix_fmt yuvj420p", 8}},
        {"jpeg", {"-c:v mjpeg -pix_fmt yuvj444p", 8}},
        {"gif", {"-c:v gif -pix_fmt pal8", 0}},
        {"bmp", {"-c:v bmp -pix_fmt bgr24", 0}},
        {"tif", {"-c:v tiff -pix_fmt rgb24", 0}},
        {"tiff", {"-c:v tiff -pix_fmt rgba", 0}},
        {"webp", {"-c:v libwebp -quality 90", 8}},
        {"avif", {"-c:v libaom-av1 -still-picture 1 -crf 10 -cpu-used 8", 8}},
        {"ico", {"-c:v png -pix_fmt rgba", 0}},
        {"tga", {"-c:v targa -pix_fmt bgr24", 0}},
        {"jp2", {"-c:v libopenjpeg", 0}},
        {"ppm", {"-c:v ppm -pix_fmt rgb24", 0}},
        {"exr", {"-c:v exr -pix_fmt gbrpf32le", 0}},
        // Kinds an image layer takes beyond the list of still extensions, which FFmpeg reads.
        {"j2k", {"-c:v jpeg2000 -pix_fmt rgb24", 0}},
        {"native.jp2", {"-c:v jpeg2000 -format jp2 -pix_fmt rgb24", 0}},
        {"jxl", {"-c:v libjxl -distance 0", 0}},
        {"pcx", {"-c:v pcx -pix_fmt rgb24", 0}},
        {"ras", {"-c:v sunrast -pix_fmt bgr24", 0}},
        {"sun", {"-c:v sunrast -pix_fmt bgr24 -rle 0", 0}},
        {"sgi", {"-c:v sgi -pix_fmt rgb24", 0}},
        {"xwd", {"-c:v xwd -pix_fmt rgb24", 0}},
        {"raw.tga", {"-c:v targa -pix_fmt bgr24 -rle 0", 0}},
    };
    const auto encoding = encodings.find(kind);
    // The image writer takes its coder from the extension alone: a variant's name is given after.
    const auto written = file.parent_path() / ("pattern-written." + file.extension().string().substr(1));
    // An unknown kind returns before any encoder runs. -frames:v 1 with -update 1 writes a single
    // frame to a single file.
    if (encoding == encodings.end() ||
        !makeVideo(written, "testsrc2=s=96x64", encoding->second.first + " -frames:v 1 -update 1"))
        return std::nullopt;
    std::error_code error;
    // The error_code overload reports a failed rename instead of throwing, which this function
    // turns into nullopt.
    std::filesystem::rename(written, file, error);
    if (error)
        return std::nullopt;
    return PatternStill{file, file, encoding->second.second};
}

} // namespace tandrel

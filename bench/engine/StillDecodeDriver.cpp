// One still decoded as a player shows it: read into the media cache's picture, then made into the
// pixels the renderer uploads, both held as they are while the still is shown. Prints the picture's
// size and the decode's wall time; its peak memory is read from outside (/usr/bin/time -v), as
// still_decode_vs_ffmpeg.sh does against the ffmpeg program's decode of the same file.
//
// usage: still_decode_driver <image file>
#include "engine/playback/QImageRecipe.h"
#include "media/decoding/ImageDecoding.h"

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: still_decode_driver <image file>\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto image = tandrel::decodeImageFile(argv[1]);
    if (!image) {
        std::fprintf(stderr, "cannot decode %s\n", argv[1]);
        return 1;
    }
    const auto pixels = tandrel::imageRecipe(*image);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%d x %d in %.2f s%s\n", image->width(), image->height(), took.count(),
                pixels ? "" : " (no pixels)");
    return pixels ? 0 : 1;
}

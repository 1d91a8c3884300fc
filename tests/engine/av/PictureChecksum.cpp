/*
 * Hashes a picture's planes with libavutil's MD5 and returns the digest as 32 lowercase hex
 * digits.
 */
#include "engine/av/PictureChecksum.h"

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include <cstdio>

namespace tandrel::av {

std::string planesMd5(const VideoPicture& picture) {
    AVMD5* md5 = av_md5_alloc();
    av_md5_init(md5);
    const PlaneFormat& format = picture.format;
    for (int i = 0; i < format.planeCount(); ++i) {
        const VideoPlane& plane = picture.planes[std::size_t(i)];
        // Only the row's samples are hashed, not its padding up to the stride: a plane 16 wide
        // with one 1-byte component hashes 16 bytes per row.
        const auto rowBytes = std::size_t(plane.width * format.components(i) * format.bytesPerSample());
        for (int row = 0; row < plane.height; ++row)
            av_md5_update(md5, plane.data + std::ptrdiff_t(row) * plane.stride, rowBytes);
    }
    std::uint8_t digest[16];
    av_md5_final(md5, digest);
    av_free(md5);
    // Room for 32 hex digits plus the terminator that snprintf writes.
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

} // namespace tandrel::av

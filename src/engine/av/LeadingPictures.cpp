#include "engine/av/LeadingPictures.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tandrel::av {

namespace {

// HEVC's skipped leading pictures (RASL), with or without later pictures referring to them.
constexpr int hevcSkippedLeadingLow = 8;
constexpr int hevcSkippedLeadingHigh = 9;
// HEVC's first unit type that is not a picture's slice.
constexpr int hevcFirstNonPicture = 32;
// MPEG-1/2 start codes of a picture and of a group of pictures, and the B picture type.
constexpr std::uint8_t mpegPicture = 0x00;
constexpr std::uint8_t mpegGroup = 0xB8;
constexpr int mpegBPicture = 3;

std::span<const std::uint8_t> bytesOf(const AVPacket& packet) {
    return {packet.data, packet.data ? std::size_t(packet.size) : 0};
}

// The offset of the byte after the first start code (00 00 01) at or after `from`; none past the end.
std::size_t afterStartCode(std::span<const std::uint8_t> bytes, std::size_t from) {
    for (std::size_t i = from; i + 3 <= bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1)
            return i + 3;
    return bytes.size();
}

// The unit type of the first slice in an HEVC packet; -1 without one.
int hevcPictureType(std::span<const std::uint8_t> bytes) {
    for (std::size_t at = afterStartCode(bytes, 0); at < bytes.size(); at = afterStartCode(bytes, at)) {
        const int type = (bytes[at] >> 1) & 0x3F;
        if (type < hevcFirstNonPicture)
            return type;
    }
    return -1;
}

// Where the header that starts with `code` begins in an MPEG-1/2 packet (after its code); none
// when the packet has none, or it is cut short of `length` bytes.
std::size_t mpegHeader(std::span<const std::uint8_t> bytes, std::uint8_t code, std::size_t length) {
    for (std::size_t at = afterStartCode(bytes, 0); at < bytes.size(); at = afterStartCode(bytes, at))
        if (bytes[at] == code)
            return at + 1 + length <= bytes.size() ? at + 1 : bytes.size();
    return bytes.size();
}

bool isMpegVideo(AVCodecID codec) {
    return codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO;
}

} // namespace

void LeadingPictures::startAt(const AVPacket& key) {
    if (codec_ == AV_CODEC_ID_HEVC) {
        counting_ = true;
        return;
    }
    counting_ = false;
    if (!isMpegVideo(codec_))
        return;
    // The group header: a time code of 25 bits, then whether the group is closed (its first B
    // pictures refer to nothing before it) and whether its link to the one before is broken.
    const std::span<const std::uint8_t> bytes = bytesOf(key);
    const std::size_t group = mpegHeader(bytes, mpegGroup, 4);
    counting_ = group < bytes.size() && !(bytes[group + 3] & 0x40);
}

bool LeadingPictures::leftOut(const AVPacket& packet) {
    if (!counting_)
        return false;
    const std::span<const std::uint8_t> bytes = bytesOf(packet);
    if (codec_ == AV_CODEC_ID_HEVC) {
        const int type = hevcPictureType(bytes);
        counting_ = type == hevcSkippedLeadingLow || type == hevcSkippedLeadingHigh;
    } else {
        // The picture header: a temporal reference of 10 bits, then the picture's type in 3.
        const std::size_t picture = mpegHeader(bytes, mpegPicture, 2);
        counting_ = picture < bytes.size() && ((bytes[picture + 1] >> 3) & 7) == mpegBPicture;
    }
    return counting_;
}

} // namespace tandrel::av

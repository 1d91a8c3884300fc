#include "media/decoding/JpegEnd.h"

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace tandrel {

namespace {

// Bytes of a device read a block at a time.
class ByteStream {
public:
    explicit ByteStream(QIODevice& device) : device_(device) {}

    std::optional<std::uint8_t> next() {
        if (at_ == block_.size() && !refill())
            return std::nullopt;
        return std::uint8_t(block_[at_++]);
    }
    bool skip(qint64 count) {
        const qint64 buffered = std::min<qint64>(count, block_.size() - at_);
        at_ += buffered;
        count -= buffered;
        return count == 0 || (device_.seek(device_.pos() + count) && device_.pos() <= device_.size());
    }
    // Moves to the next 0xFF byte; false at the end.
    bool toNextFF() {
        for (;;) {
            const void* found = std::memchr(block_.constData() + at_, 0xFF, std::size_t(block_.size() - at_));
            if (found) {
                at_ = static_cast<const char*>(found) - block_.constData();
                return true;
            }
            if (!refill())
                return false;
        }
    }

private:
    bool refill() {
        block_ = device_.read(64 << 10);
        at_ = 0;
        return !block_.isEmpty();
    }

    QIODevice& device_;
    QByteArray block_;
    qsizetype at_ = 0;
};

// The code of the marker at the stream's position (0xFF, any fill bytes, the code); none when no
// marker is there.
std::optional<std::uint8_t> markerCode(ByteStream& bytes) {
    if (bytes.next() != 0xFF)
        return std::nullopt;
    std::optional<std::uint8_t> code = bytes.next();
    while (code == 0xFF)
        code = bytes.next();
    return code;
}

bool skipSegment(ByteStream& bytes) {
    const std::optional<std::uint8_t> high = bytes.next(), low = bytes.next();
    return high && low && (*high << 8 | *low) >= 2 && bytes.skip((*high << 8 | *low) - 2);
}

bool walkToEnd(ByteStream& bytes) {
    if (markerCode(bytes) != 0xD8)
        return false;
    bool inScan = false;
    for (;;) {
        if (inScan && !bytes.toNextFF())
            return false;
        const std::optional<std::uint8_t> code = markerCode(bytes);
        if (!code || (*code == 0 && !inScan))
            return false;
        if (*code == 0xD9)
            return true;
        // A scan's data holds 0xFF as 0xFF 0x00, and restart markers; the markers without a segment
        // (restarts, TEM) may stand anywhere.
        if (*code == 0 || (*code >= 0xD0 && *code <= 0xD7) || *code == 0x01)
            continue;
        if (!skipSegment(bytes))
            return false;
        inScan = *code == 0xDA;
    }
}

} // namespace

bool jpegReachesItsEnd(QIODevice& device) {
    const qint64 at = device.pos();
    if (!device.seek(0))
        return true;
    ByteStream bytes(device);
    const bool reached = walkToEnd(bytes);
    device.seek(at);
    return reached;
}

} // namespace tandrel

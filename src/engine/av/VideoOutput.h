#pragma once
// What a frame source reads an item's pictures through: for an item time, whether a picture not yet
// handed out is due, and that picture. Handing a picture out releases the ones before it, which
// makes room for the item's worker to decode further ahead. Main thread only.

#include "engine/av/VideoPicture.h"

#include <cstddef>
#include <cstdint>

namespace tandrel::av {

class PlayerItem;

class VideoOutput {
public:
    explicit VideoOutput(PlayerItem& item) : item_(item) {}

    bool hasNewPicture(double itemTime) const;
    // The picture due at `itemTime` is decoded: a later one is queued, or none will come.
    bool isDecodedThrough(double itemTime) const;
    // Waits up to `timeout` seconds until it is; false when it still is not.
    bool waitUntilDecodedThrough(double itemTime, double timeout) const;
    // Pictures decoded and not yet handed out (what the item's worker is ahead by).
    std::size_t picturesAhead() const;
    // The picture due at `itemTime` (none when nothing is decoded yet).
    VideoPicturePointer copyPicture(double itemTime);

private:
    PlayerItem& item_;
    std::uint64_t lastIdentity_ = 0;
};

} // namespace tandrel::av

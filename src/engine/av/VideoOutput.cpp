/*
 * Answers a frame source's questions about an item's queue of decoded pictures, each under the
 * item's shared mutex: whether the due picture differs from the last one handed out, whether
 * decoding has reached past a time, and the due picture itself. dueIndex picks the queue entry for
 * an item time; copyPicture drops the entries before it.
 */
#include "engine/av/VideoOutput.h"

#include "engine/av/PlayerItemShared.h"

namespace tandrel::av {

bool VideoOutput::hasNewPicture(double itemTime) const {
    PlayerItem::Shared& shared = *item_.shared_;
    std::lock_guard lock(shared.mutex);
    if (shared.pictures.empty())
        return false;
    // Identities are compared, not pointers, so a picture copyPicture already returned stays at
    // the front yet is not new.
    return shared.pictures[shared.dueIndex(itemTime)]->identity != lastIdentity_;
}

namespace {

bool decodedThrough(const PlayerItem::Shared& shared, double itemTime) {
    if (shared.exhausted)
        return true;
    // A later picture must be queued: three queued with index 1 due gives 1 + 1 < 3, true; with
    // index 2 due it stays false until another is decoded or the item is exhausted.
    return !shared.pictures.empty() && shared.dueIndex(itemTime) + 1 < shared.pictures.size();
}

} // namespace

bool VideoOutput::isDecodedThrough(double itemTime) const {
    PlayerItem::Shared& shared = *item_.shared_;
    std::lock_guard lock(shared.mutex);
    return decodedThrough(shared, itemTime);
}

bool VideoOutput::waitUntilDecodedThrough(double itemTime, double timeout) const {
    PlayerItem::Shared& shared = *item_.shared_;
    std::unique_lock lock(shared.mutex);
    return shared.wake.wait_for(lock, std::chrono::duration<double>(timeout),
                                [&] { return decodedThrough(shared, itemTime); });
}

std::size_t VideoOutput::picturesAhead() const {
    PlayerItem::Shared& shared = *item_.shared_;
    std::lock_guard lock(shared.mutex);
    return shared.pictures.size();
}

VideoPicturePointer VideoOutput::copyPicture(double itemTime) {
    PlayerItem::Shared& shared = *item_.shared_;
    VideoPicturePointer picture;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.pictures.empty())
            return nullptr;
        const std::size_t due = shared.dueIndex(itemTime);
        shared.pictures.erase(shared.pictures.begin(), shared.pictures.begin() + std::ptrdiff_t(due));
        picture = shared.pictures.front();
    }
    // Notified after the lock is let go, so waiters on the item's condition variable check again.
    shared.wake.notify_all();
    lastIdentity_ = picture->identity;
    return picture;
}

} // namespace tandrel::av

/*
 * Rewrites the file-named media of a composition's version-1 tracks into fetch addresses. A
 * composition without tracks is left as it is.
 */
#include "players/MediaAddresses.h"

#include "model/foundation/PercentEncoding.h"

namespace tandrel {

void addressMedia(CompositionFileData& composition, std::string_view mediaFolder) {
    if (!composition.tracks)
        return;
    for (auto& track : *composition.tracks)
        for (auto& slide : track.slides) {
            LayerKind kind = slide.kind();
            // Nothing marks an identifier as already rewritten, so running this twice on one
            // composition puts the folder in front twice.
            if ((kind == LayerKind::videoFile || kind == LayerKind::imageFile) && slide.mediaIdentifier)
                slide.mediaIdentifier =
                    std::string(mediaFolder) + percentEncodeComponent(*slide.mediaIdentifier);
        }
}

} // namespace tandrel

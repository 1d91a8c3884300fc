/*
 * Maps each error kind to the fixed text the operator reads. The underlying detail is not folded
 * into this text; failureReason returns it separately.
 */
#include "media/MediaLoadError.h"

namespace tandrel {

std::string MediaLoadError::errorDescription() const {
    switch (kind) {
    case Kind::failedPrepartion:
        return "Preparing for loading media failed.";
    case Kind::failedDownload:
        return "Loading media failed.";
    case Kind::failedCopy:
        return "Caching of media file failed.";
    case Kind::noURL:
        return "Media is not a valid URL.";
    case Kind::downloadDisabled:
        return "Media not preloaded.";
    }
    // An empty description for a kind outside the enumerators.
    return {};
}

} // namespace tandrel

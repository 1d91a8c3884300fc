#pragma once
// The layer kind that a media file gets when it is added to a list: movies and other video files
// play as video files, playlists as streams, pictures as image files. Known extensions decide
// first; the MIME database answers for the others; what nothing recognises plays as video.
#include "model/records/LayerEnumerations.h"

#include <string_view>

namespace tandrel {

LayerKind layerKindForMediaName(std::string_view mediaName);

} // namespace tandrel

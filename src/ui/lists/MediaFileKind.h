#pragma once
// The layer kind that a media file gets when it is added to a list: movies and other video files
// play as video files, playlists as streams, the still kinds the decode reads as image files.
// Known extensions decide first; the MIME database answers for the others; what nothing recognises,
// a picture of a kind the still decode does not read among them, plays as video.
#include "model/records/LayerEnumerations.h"

#include <string_view>

namespace tandrel {

LayerKind layerKindForMediaName(std::string_view mediaName);

} // namespace tandrel

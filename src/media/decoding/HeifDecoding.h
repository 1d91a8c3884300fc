#pragma once
// HEIF pictures (the HEIC stills phones take among them), which Qt's readers do not read: decoded
// by libheif straight into the renderer's layout, turned as the file says, within the memory bound
// of still decodes.
#include "media/decoding/ImageDecoding.h"

#include <QByteArray>

namespace tandrel {

// Whether `head`, the first bytes of a file (a dozen suffice), begins a HEIF file libheif reads.
bool isHeif(const QByteArray& head);

// The primary picture of the HEIF file `device` reads (from its start, as libheif asks). Refused when
// it cannot be decoded or is wider or taller than `maximumSide`; abandoned once `abandoned` is set
// while it waits for its memory.
DecodedStill decodeHeif(QIODevice& device, int maximumSide, const std::atomic<bool>* abandoned = nullptr);

} // namespace tandrel

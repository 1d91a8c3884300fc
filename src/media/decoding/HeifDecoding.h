#pragma once
// HEIF pictures (the HEIC stills phones take among them), which Qt's readers do not read: decoded
// by libheif straight into the renderer's layout, turned as the file says, within the memory bound
// of still decodes.
#include <QByteArray>
#include <QImage>

#include <filesystem>
#include <optional>

namespace tandrel {

// Whether `head`, the first bytes of a file (a dozen suffice), begins a HEIF file libheif reads.
bool isHeif(const QByteArray& head);

// None when the picture cannot be decoded or is wider or taller than `maximumSide`.
std::optional<QImage> decodeHeifFile(const std::filesystem::path& file, int maximumSide);
std::optional<QImage> decodeHeifData(const QByteArray& data, int maximumSide);

} // namespace tandrel

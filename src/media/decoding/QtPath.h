#pragma once
// A file's path as Qt names files (the file system's bytes, decoded as QFile does).
#include <QFile>
#include <QString>

#include <filesystem>

namespace tandrel {

inline QString qtPath(const std::filesystem::path& file) {
    return QFile::decodeName(file.c_str());
}

} // namespace tandrel

#pragma once

// A file's bytes, read whole in one go: clips of a few hundred megabytes are read in a moment.

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace tandrel {

// Empty when the file cannot be read.
inline std::string fileBytes(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    if (error || !in)
        return {};
    std::string bytes(size, '\0');
    in.read(bytes.data(), std::streamsize(size));
    bytes.resize(std::size_t(in.gcount()));
    return bytes;
}

} // namespace tandrel

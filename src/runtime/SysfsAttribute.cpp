/*
 * Reads the first line of a kernel attribute file and can parse it as a finite double; a file that
 * cannot be opened, is empty or does not parse yields nothing.
 */
#include "runtime/SysfsAttribute.h"

#include <charconv>
#include <cmath>
#include <fstream>

namespace tandrel {

std::optional<std::string> readSysfsLine(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::string line;
    // getline drops the newline that ends the kernel's value; an empty file fails here.
    if (!stream || !std::getline(stream, line))
        return std::nullopt;
    return line;
}

std::optional<double> readSysfsNumber(const std::filesystem::path& file) {
    auto line = readSysfsLine(file);
    if (!line)
        return std::nullopt;
    double value = 0;
    // from_chars reads the number at the start of the line and accepts NaN and infinities, so
    // those are refused separately.
    auto [end, error] = std::from_chars(line->data(), line->data() + line->size(), value);
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace tandrel

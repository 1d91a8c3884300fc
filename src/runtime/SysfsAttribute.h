#pragma once
// Reading the one-value files the kernel exposes under /sys (power supplies, backlights).
#include <filesystem>
#include <optional>
#include <string>

namespace tandrel {

// The file's first line, or nothing when it cannot be read.
std::optional<std::string> readSysfsLine(const std::filesystem::path& file);
// The file's first line as a finite number, or nothing.
std::optional<double> readSysfsNumber(const std::filesystem::path& file);

} // namespace tandrel

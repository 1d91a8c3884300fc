#pragma once

#include <QString>

#include <filesystem>

namespace tandrel::test {

// What a test keeps for people to look at (screenshots, logs) goes into its executable's own build
// folder, never into the folder it was started from: that is the source tree when it is run by hand
// from there.
inline std::filesystem::path testOutputFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// `name` in testOutputFolder().
inline QString testOutputPath(const QString& name) {
    return QString::fromStdString(testOutputFolder().string()) + QLatin1Char('/') + name;
}

} // namespace tandrel::test

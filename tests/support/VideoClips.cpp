#include "support/VideoClips.h"

#include "support/TemporaryFolder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace tandrel {

namespace fs = std::filesystem;

bool haveFFmpeg() {
    static const bool installed = std::system("ffmpeg -version > /dev/null 2>&1") == 0;
    return installed;
}

bool makeVideo(const fs::path& file, const std::string& filter, const std::string& options) {
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i \"" + filter +
                                "\" -c:v mpeg4 -q:v 2 -pix_fmt yuv420p " + options + " '" + file.string() +
                                "'";
    return std::system(command.c_str()) == 0 && fs::exists(file);
}

std::optional<fs::path> sharedClip(const std::string& name, const std::string& filter,
                                   const std::string& options) {
    static TemporaryFolder folder;
    static std::map<std::string, std::optional<fs::path>> made;
    auto [entry, isNew] = made.try_emplace(name);
    if (isNew && haveFFmpeg() && makeVideo(folder.path() / name, filter, options))
        entry->second = folder.path() / name;
    return entry->second;
}

bool setTrackRotation(const fs::path& file, int a, int b, int translateX) {
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto type = bytes.find("tkhd");
    if (type == std::string::npos)
        return false;
    // After the type of a version-0 header: version and flags, two dates, track, reserved,
    // duration, reserved, layer, group, volume, reserved; then (a b u / c d v / x y w), the first two
    // columns in 16.16 fixed point, the last in 2.30.
    std::size_t at = type + 44;
    const std::int32_t matrix[9] = {a * 0x10000, b * 0x10000,          0, -b * 0x10000, a * 0x10000,
                                    0,           translateX * 0x10000, 0, 0x40000000};
    if (at + sizeof matrix > bytes.size())
        return false;
    for (std::int32_t value : matrix)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes[at++] = static_cast<char>((static_cast<std::uint32_t>(value) >> shift) & 0xFF);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

} // namespace tandrel

#include "support/VideoClips.h"

#include "support/TemporaryFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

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

namespace {

// Where the shared clips live, and what was made there by name.
struct SharedClips {
    TemporaryFolder folder;
    std::map<std::string, std::optional<fs::path>> made;

    static SharedClips& instance() {
        static SharedClips clips;
        return clips;
    }

    // The clip `name`, made by `make` into its path the first time.
    template <typename Make> std::optional<fs::path> clip(const std::string& name, Make make) {
        auto [entry, isNew] = made.try_emplace(name);
        if (isNew && haveFFmpeg() && make(folder.path() / name))
            entry->second = folder.path() / name;
        return entry->second;
    }
};

} // namespace

std::optional<fs::path> sharedClip(const std::string& name, const std::string& filter,
                                   const std::string& options) {
    return SharedClips::instance().clip(
        name, [&](const fs::path& file) { return makeVideo(file, filter, options); });
}

std::optional<fs::path> pipedClip(const std::string& name, const std::string& filter,
                                  const std::string& options) {
    return SharedClips::instance().clip(name, [&](const fs::path& file) {
        const std::string command = "ffmpeg -nostdin -v error -f lavfi -i \"" + filter +
                                    "\" -pix_fmt yuv420p " + options + " - > '" + file.string() + "'";
        return std::system(command.c_str()) == 0 && fs::file_size(file) > 0;
    });
}

std::optional<fs::path> copiedClip(const std::string& name, const std::optional<fs::path>& clip,
                                   const std::string& options) {
    if (!clip)
        return std::nullopt;
    return SharedClips::instance().clip(name, [&](const fs::path& file) {
        const std::string command = "ffmpeg -nostdin -v error -y -i '" + clip->string() + "' -c copy " +
                                    options + " '" + file.string() + "'";
        return std::system(command.c_str()) == 0 && fs::exists(file);
    });
}

std::optional<fs::path> joinedClip(const std::string& name, const std::optional<fs::path>& first,
                                   const std::optional<fs::path>& second) {
    if (!first || !second)
        return std::nullopt;
    return SharedClips::instance().clip(name, [&](const fs::path& file) {
        std::ofstream out(file, std::ios::binary);
        for (const fs::path& part : {*first, *second})
            out << std::ifstream(part, std::ios::binary).rdbuf();
        return bool(out.flush());
    });
}

namespace {

// What `command` writes, or nullopt when it fails.
std::optional<std::string> commandOutput(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    char buffer[4096];
    while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, read);
    if (::pclose(pipe) != 0)
        return std::nullopt;
    return output;
}

} // namespace

std::vector<ReferenceFrame> ffmpegFrames(const fs::path& file, const std::string& filters) {
    const std::string command = "ffmpeg -nostdin -v error -i '" + file.string() + "' -map 0:v:0 " +
                                (filters.empty() ? "" : "-vf '" + filters + "' ") +
                                "-copyts -fps_mode passthrough -enc_time_base -1 -f framemd5 -";
    const std::optional<std::string> output = commandOutput(command);
    if (!output)
        return {};
    // "#tb 0: 1/90000" gives the time base; each frame is "0, dts, pts, duration, size, md5".
    double timeBase = 0;
    std::vector<ReferenceFrame> frames;
    std::istringstream lines(*output);
    for (std::string line; std::getline(lines, line);) {
        long long numerator = 0, denominator = 0, dts = 0, pts = 0, duration = 0, size = 0;
        char md5[33] = {};
        if (std::sscanf(line.c_str(), "#tb 0: %lld/%lld", &numerator, &denominator) == 2 && denominator)
            timeBase = double(numerator) / double(denominator);
        else if (std::sscanf(line.c_str(), "0, %lld, %lld, %lld, %lld, %32s", &dts, &pts, &duration, &size,
                             md5) == 5)
            frames.push_back({double(pts) * timeBase, md5});
    }
    return frames;
}

std::optional<double> ffmpegStartTime(const fs::path& file) {
    const std::optional<std::string> output = commandOutput(
        "ffprobe -v error -show_entries format=start_time -of default=noprint_wrappers=1:nokey=1 '" +
        file.string() + "'");
    double start = 0;
    if (!output || std::sscanf(output->c_str(), "%lf", &start) != 1)
        return std::nullopt;
    return start;
}

std::string ffmpegPicture(const fs::path& file) {
    return commandOutput("ffmpeg -nostdin -v error -i '" + file.string() +
                         "' -map 0:v:0 -frames:v 1 -f rawvideo -pix_fmt rgba -")
        .value_or("");
}

std::vector<float> ffmpegSound(const fs::path& file) {
    const std::optional<std::string> output =
        commandOutput("ffmpeg -nostdin -v error -i '" + file.string() + "' -map 0:a:0 -f f32le -");
    if (!output)
        return {};
    std::vector<float> samples(output->size() / sizeof(float));
    std::memcpy(samples.data(), output->data(), samples.size() * sizeof(float));
    return samples;
}

void setIsoDurationsUnknown(const fs::path& file) {
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // After the box type: version and flags, two dates, then a time scale (or a track identifier
    // and a reserved word in a track header) before the duration.
    for (const auto& [type, offset] : {std::pair{"mvhd", 16}, {"tkhd", 20}, {"mdhd", 16}})
        for (auto at = bytes.find(type); at != std::string::npos; at = bytes.find(type, at + 4))
            if (bytes[at + 4] == 0)
                bytes.replace(at + 4 + std::size_t(offset), 4, "\xff\xff\xff\xff");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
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

#include "support/VideoClips.h"

#include "support/FileBytes.h"
#include "support/TemporaryFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string_view>

namespace tandrel {

namespace fs = std::filesystem;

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

// The ffmpeg program's version text; empty when it is missing.
const std::string& ffmpegVersion() {
    static const std::string version = commandOutput("ffmpeg -version 2>/dev/null").value_or("");
    return version;
}

constexpr std::uint64_t fnvOffsetBasis = 14695981039346656037ull;

// FNV-1a of `bytes`, going on from `hash`.
std::uint64_t fnv(std::string_view bytes, std::uint64_t hash = fnvOffsetBasis) {
    for (const unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string hexadecimal(std::uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// FNV-1a of `bytes` in hexadecimal: the same name in every test process.
std::string digest(std::string_view bytes) {
    return hexadecimal(fnv(bytes));
}

// Which version of a file a digest of its bytes was taken from.
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0; // nanoseconds since the epoch
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

std::optional<FileVersion> versionOf(const fs::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return std::nullopt;
    return FileVersion{status.st_dev, status.st_ino, status.st_size,
                       std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

std::int64_t nowSinceTheEpoch() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The digest of a file's bytes, read in pieces. A clip is asked about many times (its pictures, its
// start, its sound), and one of a few hundred megabytes took seconds to read whole and name for each
// answer: a process reads each version of a file once. A version is known by its modification time
// only once that lies further back than the coarse tick the kernel stamps writes with, so a file
// changed in place right after it was named (a test damaging its copy) is read again.
std::string fileDigest(const fs::path& file) {
    static std::mutex mutex;
    static std::map<std::string, std::pair<FileVersion, std::string>> known;
    const std::optional<FileVersion> before = versionOf(file);
    {
        std::lock_guard lock(mutex);
        if (auto found = known.find(file.string());
            before && found != known.end() && found->second.first == *before)
            return found->second.second;
    }
    std::uint64_t hash = fnvOffsetBasis;
    std::ifstream in(file, std::ios::binary);
    std::string piece(std::size_t(1) << 20, '\0');
    while (in.read(piece.data(), std::streamsize(piece.size())) || in.gcount() > 0)
        hash = fnv(std::string_view(piece.data(), std::size_t(in.gcount())), hash);
    const std::string named = hexadecimal(hash);
    constexpr std::int64_t coarseTick = 50'000'000;
    if (before && versionOf(file) == before && before->modified < nowSinceTheEpoch() - coarseTick) {
        std::lock_guard lock(mutex);
        known[file.string()] = {*before, named};
    }
    return named;
}

// Clips and the ffmpeg program's answers are shared by the test processes of a run through the
// folder CTest names, as many entries make and decode the same clips: each is made once, named by
// everything it is made from (the ffmpeg program's version, its command, the bytes it reads).
// Without the folder, each process makes its own.
std::optional<fs::path> runCache() {
    static const std::optional<fs::path> folder = []() -> std::optional<fs::path> {
        const char* named = std::getenv("TANDREL_TEST_RUN_CACHE");
        std::error_code error;
        if (!named || !*named || (fs::create_directories(named, error), error))
            return std::nullopt;
        return fs::path(named);
    }();
    return folder;
}

// Makes `file` in the run's cache with `make`, unless it is there: under a lock of its own, so that
// processes wanting it at once make it once and the others wait, and written beside it under a name
// of this process's and renamed, so that no process sees half of it (a process that dies while
// making it leaves no file, and its lock goes with it). False when it cannot be made.
template <typename Make> bool madeInRunCache(const fs::path& file, Make make) {
    const int lock = ::open((file.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0)
        return false;
    ::flock(lock, LOCK_EX);
    std::error_code error;
    bool made = fs::exists(file, error);
    if (!made) {
        // The same extension: ffmpeg takes the container from it.
        const fs::path making =
            file.parent_path() / ("making-" + std::to_string(::getpid()) + "-" + file.filename().string());
        made = make(making) && ::rename(making.c_str(), file.c_str()) == 0;
        fs::remove(making, error);
    }
    ::close(lock);
    return made;
}

// Stand for the input and output files in what names a clip or an answer.
constexpr const char* inputInRecipe = "<input>";
constexpr const char* outputInRecipe = "<output>";

// What the ffmpeg program writes for `file` by the command `commandOn` gives for a path, from the
// run's cache when it has one.
template <typename Command> std::optional<std::string> outputAbout(const fs::path& file, Command commandOn) {
    const std::optional<fs::path> cache = runCache();
    if (!cache)
        return commandOutput(commandOn(file.string()));
    const fs::path answer =
        *cache / (digest(ffmpegVersion() + commandOn(inputInRecipe) + fileDigest(file)) + ".out");
    const bool made = madeInRunCache(answer, [&](const fs::path& making) {
        const std::optional<std::string> output = commandOutput(commandOn(file.string()));
        return output && bool(std::ofstream(making, std::ios::binary) << *output);
    });
    if (!made)
        return std::nullopt;
    return fileBytes(answer);
}

// The command that encodes `filter` into the file `out`.
std::string videoCommand(const std::string& filter, const std::string& options, const std::string& out) {
    return "ffmpeg -nostdin -v error -y -f lavfi -i \"" + filter + "\" -c:v mpeg4 -q:v 2 -pix_fmt yuv420p " +
           options + " '" + out + "'";
}

} // namespace

bool haveFFmpeg() {
    return !ffmpegVersion().empty();
}

bool makeVideo(const fs::path& file, const std::string& filter, const std::string& options) {
    return std::system(videoCommand(filter, options, file.string()).c_str()) == 0 && fs::exists(file);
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

    // The clip `name`, made by `make` into its path the first time. A `recipe` (what it is made
    // from and how) takes it from the run's cache, made there once; each process has its own copy,
    // which its tests may change.
    template <typename Make>
    std::optional<fs::path> clip(const std::string& name, const std::string& recipe, Make make) {
        auto [entry, isNew] = made.try_emplace(name);
        if (!isNew || !haveFFmpeg())
            return entry->second;
        const fs::path file = folder.path() / name;
        const std::optional<fs::path> cache = runCache();
        std::error_code error;
        if (cache && !recipe.empty()) {
            const fs::path cached = *cache / (digest(ffmpegVersion() + recipe) + "-" + name);
            if (madeInRunCache(cached, make) && fs::copy_file(cached, file, error))
                entry->second = file;
        } else if (make(file)) {
            entry->second = file;
        }
        return entry->second;
    }
};

} // namespace

std::optional<fs::path> sharedClip(const std::string& name, const std::string& filter,
                                   const std::string& options) {
    return SharedClips::instance().clip(
        name, videoCommand(filter, options, outputInRecipe),
        [&](const fs::path& file) { return makeVideo(file, filter, options); });
}

std::optional<fs::path> pipedClip(const std::string& name, const std::string& filter,
                                  const std::string& options) {
    const auto command = [&](const std::string& out) {
        return "ffmpeg -nostdin -v error -f lavfi -i \"" + filter + "\" -pix_fmt yuv420p " + options +
               " - > '" + out + "'";
    };
    return SharedClips::instance().clip(name, command(outputInRecipe), [&](const fs::path& file) {
        return std::system(command(file.string()).c_str()) == 0 && fs::file_size(file) > 0;
    });
}

std::optional<fs::path> copiedClip(const std::string& name, const std::optional<fs::path>& clip,
                                   const std::string& options) {
    if (!clip)
        return std::nullopt;
    const auto command = [&](const std::string& in, const std::string& out) {
        return "ffmpeg -nostdin -v error -y -i '" + in + "' -c copy " + options + " '" + out + "'";
    };
    // The source is named by its bytes: each process has it in a folder of its own.
    return SharedClips::instance().clip(
        name, fileDigest(*clip) + command(inputInRecipe, outputInRecipe), [&](const fs::path& file) {
            return std::system(command(clip->string(), file.string()).c_str()) == 0 && fs::exists(file);
        });
}

std::optional<fs::path> joinedClip(const std::string& name, const std::optional<fs::path>& first,
                                   const std::optional<fs::path>& second) {
    if (!first || !second)
        return std::nullopt;
    // Joining bytes is no work worth sharing.
    return SharedClips::instance().clip(name, "", [&](const fs::path& file) {
        std::ofstream out(file, std::ios::binary);
        for (const fs::path& part : {*first, *second})
            out << std::ifstream(part, std::ios::binary).rdbuf();
        return bool(out.flush());
    });
}

std::vector<ReferenceFrame> ffmpegFrames(const fs::path& file, const std::string& filters) {
    const std::optional<std::string> output = outputAbout(file, [&](const std::string& in) {
        return "ffmpeg -nostdin -v error -i '" + in + "' -map 0:v:0 " +
               (filters.empty() ? "" : "-vf '" + filters + "' ") +
               "-copyts -fps_mode passthrough -enc_time_base -1 -f framemd5 -";
    });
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
    const std::optional<std::string> output = outputAbout(file, [](const std::string& in) {
        return "ffprobe -v error -show_entries format=start_time -of default=noprint_wrappers=1:nokey=1 '" +
               in + "'";
    });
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

namespace {

std::vector<float> floatsOf(const std::optional<std::string>& bytes) {
    if (!bytes)
        return {};
    std::vector<float> samples(bytes->size() / sizeof(float));
    std::memcpy(samples.data(), bytes->data(), samples.size() * sizeof(float));
    return samples;
}

} // namespace

std::vector<float> ffmpegSound(const fs::path& file) {
    return floatsOf(
        commandOutput("ffmpeg -nostdin -v error -i '" + file.string() + "' -map 0:a:0 -f f32le -"));
}

std::vector<float> ffmpegSoundAtItsTimes(const fs::path& file, int sampleRate) {
    return floatsOf(outputAbout(file, [&](const std::string& in) {
        const std::string rate = std::to_string(sampleRate);
        return "ffmpeg -nostdin -v quiet -copyts -i '" + in + "' -map 0:a:0 -af aresample=" + rate +
               ":async=1:min_hard_comp=0.01:first_pts=0 -ac 1 -f f32le -";
    }));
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

void hideMatroskaTrackLengths(const fs::path& file) {
    std::string bytes = fileBytes(file);
    for (auto at = bytes.find("DURATION"); at != std::string::npos; at = bytes.find("DURATION", at))
        bytes[at + 7] = 'X';
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

bool setMatroskaClusterTime(const fs::path& file, std::uint64_t from, std::uint64_t to) {
    return setMatroskaClusterTimes(file, {{from, to}});
}

bool setMatroskaClusterTimes(const fs::path& file,
                             const std::vector<std::pair<std::uint64_t, std::uint64_t>>& moves) {
    std::string bytes = fileBytes(file);
    bool changed = false;
    for (const auto& [from, to] : moves) {
        int width = 1;
        while (width < 8 && from >> (8 * width) != 0)
            ++width;
        // A cluster's time: its element's ID, its size (a byte that says `width`), then the value in
        // `width` bytes, most significant first.
        const auto element = [width](std::uint64_t value) {
            std::string text{'\xE7', char(0x80 | width)};
            for (int i = width - 1; i >= 0; --i)
                text += char((value >> (8 * i)) & 0xFF);
            return text;
        };
        const auto at = bytes.find(element(from));
        if (at == std::string::npos) {
            if (bytes.find(element(to)) == std::string::npos)
                return false;
            continue;
        }
        bytes.replace(at, std::size_t(width) + 2, element(to));
        changed = true;
    }
    if (changed)
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

void setUnknownProResVersion(const fs::path& file, const std::function<bool(int)>& damaged) {
    std::string bytes = fileBytes(file);
    int picture = 0;
    // The frame's type is followed by its header's size and version, two bytes each.
    for (auto at = bytes.find("icpf"); at != std::string::npos; at = bytes.find("icpf", at + 4), ++picture)
        if (damaged(picture) && at + 8 <= bytes.size())
            bytes.replace(at + 6, 2, std::string("\x00\x07", 2));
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

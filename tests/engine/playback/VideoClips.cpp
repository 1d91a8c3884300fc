/*
 * Makes test clips of a given length with the ffmpeg program from its lavfi testsrc source,
 * caching each path by its seconds so a length is encoded only once per program. Names come from
 * the seconds as streamed, so 2 gives clip-2.mp4. A failing ffmpeg throws before anything is
 * cached.
 */
#include "VideoClips.h"

#include "media/TemporaryFolder.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

namespace tandrel::test {

namespace {

struct ClipFolder {
    TemporaryFolder folder;
    std::filesystem::path path = folder.path();
    std::map<double, std::filesystem::path> clips;
};

} // namespace

std::filesystem::path videoClip(double seconds) {
    static ClipFolder folder;
    if (auto found = folder.clips.find(seconds); found != folder.clips.end())
        return found->second;
    std::ostringstream name;
    name << "clip-" << seconds << ".mp4";
    std::filesystem::path file = folder.path / name.str();
    std::ostringstream command;
    command << "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=duration=" << seconds
            << ":size=64x36:rate=25 -c:v mpeg4 -pix_fmt yuv420p '" << file.string() << "'";
    if (std::system(command.str().c_str()) != 0)
        throw std::runtime_error("ffmpeg could not make " + file.string());
    folder.clips.emplace(seconds, file);
    return file;
}

} // namespace tandrel::test

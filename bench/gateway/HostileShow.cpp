/*
 * Writes the show's media files, builds the JSON of a screen state and of a controller
 * subscription, and runs the controller's media server as a child process. The server's
 * constructor forks and execs the driver, then polls its port until a connection succeeds or ten
 * seconds pass. The destructor terminates the child and reaps it.
 */
#include "HostileShow.h"

#include "LoopbackClients.h"
#include "model/foundation/coding/Coding.h"
#include "model/records/GScreenState.h"
#include "model/records/GSubInfo.h"
#include "support/PngPicture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace tandrel::bench {

void writeShowMedia(const std::filesystem::path& folder, int slides) {
    std::filesystem::create_directories(folder);
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    };
    // Hue is slide * 360 / (slides + 1), so it stays below 360 and never wraps onto red. With 4
    // slides, the hues are 72, 144, 216 and 288.
    for (int slide = 1; slide <= slides; ++slide)
        write("still-" + std::to_string(slide) + ".png",
              testing::pngPicture(QColor::fromHsv(slide * 360 / (slides + 1), 200, 200), 1920, 1080));
    write("probe.png", testing::pngPicture(Qt::gray, 64, 64));
    // The file is created empty and then grown to 1 GiB by resize_file, so its bytes are never
    // written.
    std::ofstream(folder / "large.mov").close();
    std::filesystem::resize_file(folder / "large.mov", std::uintmax_t(1) << 30);
}

std::string showState(const std::vector<std::string>& media, int slide, long realm, double stamp) {
    CompositionState composition;
    // The optionals are engaged before the loop, so they exist even when `media` is empty.
    composition.items.emplace();
    composition.slide.emplace();
    composition.overlays.emplace();
    composition.overlay.emplace();
    composition.mediaBase = "http:///media/";
    for (std::size_t index = 0; index < media.size(); ++index) {
        // Identifiers count from 1 ("S1", "S2", ...), matching the 1-based `slide` argument.
        const std::string identifier = "S" + std::to_string(index + 1);
        LayerState still;
        still.name = "Still " + std::to_string(index + 1);
        still.kind = LayerKind::imageFile;
        still.media = media[index];
        SlideState record;
        record.name = identifier;
        record.bases = OrderedSet<std::string>{"L1"};
        record.base = IdentifierMap<LayerState>{{"L1", still}};
        // The items set and the slide map are keyed by the same identifier.
        composition.items->insert(ItemID{identifier, std::nullopt});
        (*composition.slide)[identifier] = std::move(record);
    }
    GScreenState state;
    state.compstate = std::move(composition);
    state.slideNumber = slide;
    state.trackID = "";
    state.seqrealm = realm;
    state.seqclock = stamp;
    return encodeJSON(state);
}

std::string controllerSubscription(double mediaTime) {
    GSubInfo sub;
    sub.mediaBase = "http:///media/";
    sub.mediaTime = mediaTime;
    return encodeJSON(sub);
}

ControllerMediaServer::ControllerMediaServer(const std::filesystem::path& folder, std::uint16_t port) {
    pid_ = ::fork();
    // Only the child takes this branch; it replaces itself with the driver.
    if (pid_ == 0) {
        const std::string listened = std::to_string(port);
        // What it prints (its port, its peak memory) is not this benchmark's.
        const int nothing = ::open("/dev/null", O_WRONLY);
        ::dup2(nothing, STDOUT_FILENO);
        ::execl(SERVE_MEDIA_DRIVER, SERVE_MEDIA_DRIVER, folder.c_str(), "default", listened.c_str(), nullptr);
        // Runs only when execl fails. _Exit leaves the forked copy without running the parent's
        // cleanup.
        std::_Exit(127);
    }
    using namespace std::chrono_literals;
    // Tries to connect every 10 ms. listening_ stays false if no connection succeeds within 10 s.
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !listening_ && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
        const int probe = connectFrom("127.0.0.1", port);
        listening_ = probe >= 0;
        if (probe >= 0)
            ::close(probe);
    }
}

// waitpid after SIGTERM reaps the child, so none is left behind when the server object goes.
ControllerMediaServer::~ControllerMediaServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

} // namespace tandrel::bench

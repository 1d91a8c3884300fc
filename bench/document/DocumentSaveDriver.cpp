// Saves a show of 4 groups x 20 players x 500 slides (one still image per slide, 50 media files)
// as a package and opens it again, several times over, and prints the median times, the size of
// "Scene.plist" and of the whole package; then the time to write and read the record of shows of
// 25,000 and 200,000 cues (the writer's cost must grow in step with the show); last, the re-save of
// an unchanged, opened show with large clips whose staging area lies on another volume (/dev/shm)
// than its package, as a cache volume of its own does.
//
//   document_save_driver [rounds] [MiB of clips, 512 unless given]

#include "SmokeSize.h"
#include "document/SceneCoding.h"
#include "document/SceneDocument.h"
#include "document/ScenePackage.h"
#include "document/ShowRecord.h"
#include "media/StagingArea.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "support/ManualMainQueue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;
using namespace tandrel;

namespace {

// The show record built below has four groups of twenty players each, and the slide count per
// group drops to 50 in the smoke run.
constexpr int groupCount = 4;
constexpr int playersPerGroup = 20;
// Slides take their media file by index modulo mediaCount, so 500 slides over 50 files use each
// file ten times (slide 137 shows file 37), and the smoke run's 50 slides use each file once.
const int slidesPerGroup = bench::smokeSize(500, 50);
constexpr int mediaCount = 50;

// Nobody answers: the package is written in the current version.
class NoQuestions final : public DocumentInteraction {
public:
    // Each question is answered at once, inside the call, so neither a save nor an open waits on a
    // reply.
    void askFormatChange(const FormatQuestion&, std::function<void(AlertResponse)> answered) override {
        answered(AlertResponse::secondButton);
    }
    void chooseCopyLocation(const CopyLocationRequest&,
                            std::function<void(CopyLocationAnswer)> answered) override {
        answered({});
    }
    void presentError(const DocumentError&) override {}
};

// Counts regular files only, and throws if part of the folder cannot be read.
std::uintmax_t folderBytes(const fs::path& folder) {
    std::uintmax_t total = 0;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file())
            total += item.file_size();
    return total;
}

// Wall-clock seconds: the fake main thread's clock stands still.
template <class Work> double measure(Work&& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes its values by copy, so sorting leaves the caller's list in round order. With an even count
// it takes the upper of the two middle values (four values give index 2). Every caller passes at
// least one value, since rounds is at least 1.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Opens a saved show of `mebibytes` of clips with the staging area under `stagingVolume` and prints
// the median time of saving it again unchanged.
void measureLargeResave(const fs::path& root, const fs::path& stagingVolume, int mebibytes, int rounds,
                        const std::shared_ptr<DocumentInteraction>& user, FakeMainThread& mainThread) {
    // The requested size is split over four clips by integer division: 512 MiB gives 128 MiB each,
    // and 6 gives 1 each, 4 MiB in all.
    constexpr int clipCount = 4;
    // Set before any document of this measurement is made.
    setStagingArea(stagingVolume);
    auto document = SceneDocument::make();
    std::vector<MediaName> clips;
    const std::string chunk(1 << 20, 'c');
    for (int i = 0; i < clipCount; ++i) {
        const fs::path file = root / ("clip-" + std::to_string(i) + ".mov");
        std::ofstream stream(file, std::ios::binary);
        for (int written = 0; written < mebibytes / clipCount; ++written)
            stream << chunk;
        stream.close();
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
        clips.push_back(document->mediaContainer()->importFile(file));
    }
    // One group, one player and four slides, with slide i showing clip i.
    loadSceneCodingData(document->scene(), showRecord(1, 1, clipCount, [&](int slide) {
                            return clips[std::size_t(slide)].rawValue;
                        }));
    // Runs the work that loading posted to the fake main queue before the show is saved.
    mainThread.queue.drain();
    const fs::path package = root / "Large.tandrelscene";
    // Saved as a package and closed, then opened again, so the timed saves are of a show read from
    // disk.
    document->save(package, DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
    document->close();
    auto opened = SceneDocument::make();
    opened->open(package, user);
    mainThread.queue.drain();
    std::vector<double> saves;
    // Every round saves to the same package with nothing changed in between.
    for (int round = 0; round < rounds; ++round)
        saves.push_back(measure(
            [&] { opened->save(package, DocumentType::scenePackage, SceneDocument::SaveOperation::save); }));
    std::printf("re-save of an unchanged show of %d MiB of clips, staging area on another volume "
                "(median of %d): %8.1f ms\n",
                mebibytes, rounds, median(saves) * 1e3);
    opened->close();
}

} // namespace

int main(int argc, char** argv) {
    // A non-number or a count below 1 becomes 1. Without an argument, five rounds are run.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::string pattern = (fs::temp_directory_path() / "tandrel-document-bench-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern then names the new folder. If it fails, the
    // run ends before anything is written.
    if (!::mkdtemp(pattern.data()))
        return 1;
    const fs::path root = pattern;
    setStagingArea(root / "Staging");
    FakeMainThread mainThread;
    auto user = std::make_shared<NoQuestions>();

    auto document = SceneDocument::make();
    std::vector<MediaName> media;
    for (int i = 0; i < mediaCount; ++i) {
        fs::path file = root / ("still-" + std::to_string(i) + ".png");
        // Each still is 64 KiB of a single letter cycling through 'a' to 'z', so files 0 and 26
        // have the same bytes.
        std::ofstream(file, std::ios::binary) << std::string(64 * 1024, char('a' + i % 26));
        media.push_back(document->mediaContainer()->importFile(file));
    }
    const SceneCodingData record = showRecord(groupCount, playersPerGroup, slidesPerGroup, [&](int slide) {
        return media[std::size_t(slide % mediaCount)].rawValue;
    });
    // The scene is built once and timed once, not per round.
    const double build = measure([&] { loadSceneCodingData(document->scene(), record); });
    mainThread.queue.drain();

    std::vector<double> snapshots, saves, opens;
    const fs::path package = root / "Show.tandrelscene";
    for (int round = 0; round < rounds; ++round) {
        snapshots.push_back(measure([&] { (void)document->makeDocumentData(); }));
        saves.push_back(measure([&] {
            document->save(package, DocumentType::scenePackage, SceneDocument::SaveOperation::save);
        }));
        std::shared_ptr<SceneDocument> reopened;
        // Only making and opening the document are timed. Draining the main queue afterwards, and
        // whatever it runs, is outside the measurement.
        opens.push_back(measure([&] {
            reopened = SceneDocument::make();
            reopened->open(package, user);
        }));
        mainThread.queue.drain();
        // Checks only the group count and the first group's player count.
        if (reopened->scene()->groups().size() != std::size_t(groupCount) ||
            reopened->scene()->groups()[0]->players().size() != std::size_t(playersPerGroup)) {
            std::cerr << "the reopened show differs\n";
            return 1;
        }
        reopened->close();
    }

    std::printf("show: %d groups x %d players x %d slides, %d media files of 64 KiB\n", groupCount,
                playersPerGroup, slidesPerGroup, mediaCount);
    std::printf("build scene from record: %8.1f ms\n", build * 1e3);
    std::printf("snapshot (median of %d): %8.1f ms\n", rounds, median(snapshots) * 1e3);
    std::printf("save     (median of %d): %8.1f ms\n", rounds, median(saves) * 1e3);
    std::printf("reopen   (median of %d): %8.1f ms\n", rounds, median(opens) * 1e3);
    std::printf("Scene.plist: %ju bytes; package: %ju bytes (media shared by hard links where possible)\n",
                fs::file_size(package / "Scene.plist"), folderBytes(package));
    // Both sizes grow by a factor of 8 (25,000 to 200,000, and 250 to 2,000 in the smoke run), so
    // write times in step with the show also differ by about 8.
    for (int cueCount : {bench::smokeSize(25'000, 250), bench::smokeSize(200'000, 2'000)}) {
        // A one-slide show with an empty media name. Its cues get unique keys, "K0", "K1" and so
        // on.
        SceneCodingData cues = showRecord(1, 1, 1, [](int) { return std::string(); });
        for (int i = 0; i < cueCount; ++i)
            cues.cues->push_back({{"K" + std::to_string(i), "Cue " + std::to_string(i)}});
        std::vector<std::uint8_t> bytes;
        const double write = measure([&] { bytes = scenePropertyList(cues); });
        // The decoded show is thrown away; only the time is kept.
        const double read = measure([&] { (void)decodeScenePropertyList(bytes, "bench"); });
        std::printf("%7d cues: write %8.1f ms, read %8.1f ms, %zu bytes\n", cueCount, write * 1e3, read * 1e3,
                    bytes.size());
    }
    // Closed before the large re-save moves the staging area.
    document->close();
    const fs::path otherVolume = "/dev/shm";
    std::error_code error;
    // The error_code overload makes a missing or unreadable /dev/shm skip this measurement instead
    // of throwing.
    if (fs::is_directory(otherVolume, error)) {
        std::string staging = (otherVolume / "tandrel-document-bench-XXXXXX").string();
        if (::mkdtemp(staging.data())) {
            // At least 4, so each of the four clips gets at least one MiB.
            const int mebibytes = argc > 2 ? std::max(4, std::atoi(argv[2])) : bench::smokeSize(512, 4);
            // Runs at most three rounds.
            measureLargeResave(root, staging, mebibytes, std::min(rounds, 3), user, mainThread);
            // Any error while removing the staging folder is ignored.
            fs::remove_all(staging, error);
        }
    }
    // Without an error_code, a failure to remove the folder throws.
    fs::remove_all(root);
    return 0;
}

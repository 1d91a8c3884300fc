// The first save of a show whose media lie on another volume than the package: the clip is staged
// on a tmpfs (/dev/shm) and the show is saved on the disk, so every byte of it is copied. Prints the
// longest stall of the main thread while it saves (the longest gap between two ticks of a 1 ms
// timer on it): once with the file work on the main thread, as it was done before, and once as the
// controller runs it (BackgroundFileWork), with the time each save took.
//
//   save_stall_driver [MiB of the clip, 512 by default] [folder on the disk, the working folder by default]

#include "document/SceneCoding.h"
#include "document/SceneDocument.h"
#include "document/ShowRecord.h"
#include "media/StagingArea.h"
#include "support/ManualMainQueue.h"
#include "ui/shell/BackgroundFileWork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace tandrel;

namespace {

struct Stall {
    double longestMs = 0;
    double saveMs = 0;
};

// Saves a fresh show holding the clip at `package` from within the event loop, ticking meanwhile.
Stall measureSave(const fs::path& clip, const fs::path& package, bool offMainThread) {
    auto document = SceneDocument::make();
    BackgroundFileWork workers;
    if (offMainThread)
        document->setFileWork([&workers](std::function<void()> job, SceneDocument::Ended ended) {
            workers.run(std::move(job), std::move(ended));
        });
    const MediaName name = document->mediaContainer()->importFile(clip);
    loadSceneCodingData(document->scene(), showRecord(1, 1, 1, [&](int) { return name.rawValue; }));

    Stall stall;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        stall.longestMs = std::max(stall.longestMs, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    QTimer::singleShot(20, [&] {
        QElapsedTimer saving;
        saving.start();
        auto saved = [&stall, saving](std::exception_ptr) {
            stall.saveMs = double(saving.nsecsElapsed()) / 1e6;
            // The tick that comes after the save counts its stall too.
            QTimer::singleShot(5, [] { QCoreApplication::quit(); });
        };
        if (offMainThread)
            document->startSave(package, DocumentType::scenePackage, SceneDocument::SaveOperation::save,
                                saved);
        else {
            document->save(package, DocumentType::scenePackage, SceneDocument::SaveOperation::save);
            saved(nullptr);
        }
    });
    sinceTick.start();
    ticker.start(1);
    QCoreApplication::exec();
    ticker.stop();
    document->close();
    fs::remove_all(package);
    return stall;
}

} // namespace

int main(int argc, char** argv) {
    const int mebibytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 512;
    const fs::path disk = argc > 2 ? fs::path(argv[2]) : fs::current_path();
    QCoreApplication application(argc, argv);
    FakeMainThread mainThread;

    std::string pattern = "/dev/shm/tandrel-save-stall-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return 1;
    const fs::path memory = pattern;
    const fs::path shows = disk / memory.filename();
    fs::create_directories(shows);
    setStagingArea(memory / "Staging");
    const fs::path clip = memory / "clip.mov";
    {
        std::ofstream out(clip, std::ios::binary);
        const std::string block(1 << 20, 'v');
        for (int i = 0; i < mebibytes; ++i)
            out << block;
    }

    const Stall before = measureSave(clip, shows / "Before.tandrelscene", false);
    const Stall after = measureSave(clip, shows / "After.tandrelscene", true);
    std::printf("first save of a show with a %d MiB clip staged on tmpfs, saved to %s\n", mebibytes,
                shows.c_str());
    std::printf("file work on the main thread: longest stall %8.1f ms (save %8.1f ms)\n", before.longestMs,
                before.saveMs);
    std::printf("file work off the main thread: longest stall %8.1f ms (save %8.1f ms)\n", after.longestMs,
                after.saveMs);
    fs::remove_all(shows);
    fs::remove_all(memory);
    return 0;
}

// A saved show on a volume that stops answering writes: a performance's place write starts, then a
// save, and performances go on every 50 ms while both wait; then the volume answers again. Prints the
// longest stall of the main thread meanwhile (the longest gap between two ticks of a 1 ms timer on
// it), with the file work run as the controller runs it (BackgroundFileWork), and how long after
// the thaw the save ended. The volume is a loop-mounted ext4 file under the build folder, frozen
// with fsfreeze (root); without root the writes are held up by a hook on the file work instead.
//
//   frozen_volume_stall_driver [seconds the volume stays frozen, 2 by default]

#include "document/KeptPlaces.h"
#include "document/SceneCoding.h"
#include "document/SceneDocument.h"
#include "document/ShowRecord.h"
#include "media/StagingArea.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "support/LoopVolume.h"
#include "support/ManualMainQueue.h"
#include "ui/shell/BackgroundFileWork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace fs = std::filesystem;
using namespace tandrel;

namespace {

// Holds every job up while frozen, where no volume can be frozen.
struct HeldWrites {
    std::mutex mutex;
    std::condition_variable thawed;
    bool frozen = false;
    void set(bool value) {
        {
            std::lock_guard lock(mutex);
            frozen = value;
        }
        thawed.notify_all();
    }
    void waitForThaw() {
        std::unique_lock lock(mutex);
        thawed.wait(lock, [this] { return !frozen; });
    }
};

} // namespace

int main(int argc, char** argv) {
    const double frozenSeconds = argc > 1 ? std::max(0.1, std::atof(argv[1])) : 2.0;
    QCoreApplication application(argc, argv);
    FakeMainThread mainThread;

    test::LoopVolume volume(64);
    HeldWrites held;
    const bool onVolume = volume.mounted();
    std::string pattern = "/dev/shm/tandrel-frozen-stall-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return 1;
    const fs::path memory = pattern;
    const fs::path shows = onVolume ? volume.folder() : memory / "Shows";
    fs::create_directories(shows);
    setStagingArea(memory / "Staging");
    setKeptPlacesFolder(memory / "State");
    const fs::path package = shows / "Show.tandrelscene";

    auto document = SceneDocument::make();
    loadSceneCodingData(document->scene(), showRecord(2, 2, 8, [](int) { return std::string(); }));
    document->save(package, DocumentType::scenePackage, SceneDocument::SaveOperation::save);
    BackgroundFileWork workers;
    document->setFileWork([&](std::function<void()> job, SceneDocument::Ended ended) {
        if (!onVolume)
            job = [&held, job = std::move(job)] {
                held.waitForThaw();
                job();
            };
        workers.run(std::move(job), std::move(ended));
    });
    auto freeze = [&](bool frozen) {
        if (!onVolume)
            return held.set(frozen);
        if (frozen)
            volume.freeze();
        else
            volume.thaw();
    };

    double longestMs = 0, endedAfterThawMs = -1;
    QElapsedTimer sinceTick, sinceThaw;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestMs = std::max(longestMs, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    int slide = 1;
    auto perform = [&] {
        slide = slide % 8 + 1;
        document->scene()->groups().front()->setSlide(slide, std::nullopt);
        // As the place's timer would, without waiting for it.
        document->writePlace();
    };
    QTimer performances;
    QObject::connect(&performances, &QTimer::timeout, perform);
    QTimer::singleShot(20, [&] {
        // The freeze's own command is the bench's, not the program's: its wait is not counted.
        freeze(true);
        sinceTick.restart();
        perform();
        document->startSave(package, DocumentType::scenePackage, SceneDocument::SaveOperation::save,
                            [&](std::exception_ptr failure) {
                                endedAfterThawMs = double(sinceThaw.nsecsElapsed()) / 1e6;
                                if (failure)
                                    std::fprintf(stderr, "the save failed\n");
                                QTimer::singleShot(5, [] { QCoreApplication::quit(); });
                            });
        performances.start(50);
        QTimer::singleShot(int(frozenSeconds * 1000), [&] {
            performances.stop();
            freeze(false);
            sinceThaw.start();
            sinceTick.restart();
        });
    });
    sinceTick.start();
    ticker.start(1);
    QCoreApplication::exec();
    ticker.stop();
    document->close();
    workers.finish(std::chrono::steady_clock::now() + std::chrono::seconds(60));

    std::printf("a place write and a save held %.1f s on %s, a performance every 50 ms meanwhile\n",
                frozenSeconds,
                onVolume ? "a frozen loop volume" : ("a hook (" + volume.reason() + ")").c_str());
    std::printf("longest main-thread stall: %8.1f ms; the save ended %8.1f ms after the thaw\n", longestMs,
                endedAfterThawMs);
    setKeptPlacesFolder(std::nullopt);
    fs::remove_all(memory);
    return 0;
}

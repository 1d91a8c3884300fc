#pragma once
// A small ext4 volume of a test's own: a file under the test's build folder, loop-mounted on a folder
// beside it, that the test can freeze (`fsfreeze`) to hold every write to it up, as a stalled disk or
// a share that does not answer does; reads still answer. Needs root and util-linux's mount and
// fsfreeze with e2fsprogs' mkfs.ext4: mounted() says whether it could, reason() why not. Thawed and
// unmounted when it goes, whatever the test did. Only this volume is ever frozen.
#include "support/TestOutput.h"

#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tandrel::test {

class LoopVolume {
public:
    explicit LoopVolume(int megabytes)
        : place_(testOutputFolder() / ("loop-volume-" + std::to_string(::getpid()))) {
        if (::geteuid() != 0) {
            reason_ = "mounting and freezing a volume needs root";
            return;
        }
        std::error_code error;
        std::filesystem::remove_all(place_, error);
        std::filesystem::create_directories(folder(), error);
        if (error) {
            reason_ = "no folder for the volume: " + error.message();
            return;
        }
        std::ofstream{image()};
        std::filesystem::resize_file(image(), std::uintmax_t(megabytes) << 20, error);
        if (error) {
            reason_ = "no image for the volume: " + error.message();
            return;
        }
        mounted_ = command("mkfs.ext4", {"-q", "-F", path(image())}) &&
                   command("mount", {"-o", "loop", path(image()), path(folder())});
    }
    ~LoopVolume() {
        if (mounted_) {
            thaw();
            // Lazily, so that a program still holding a file there cannot keep the volume mounted.
            command("umount", {"-l", path(folder())});
        }
        std::error_code error;
        std::filesystem::remove_all(place_, error);
    }
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    // Where the volume is mounted.
    std::filesystem::path folder() const { return place_ / "volume"; }

    // Holds every write to the volume up until thaw(); false (with the reason) when it could not.
    bool freeze() { return frozen_ = command("fsfreeze", {"-f", path(folder())}); }
    void thaw() {
        if (frozen_)
            frozen_ = !command("fsfreeze", {"-u", path(folder())});
    }

private:
    static QString path(const std::filesystem::path& item) { return QString::fromStdString(item.string()); }
    std::filesystem::path image() const { return place_ / "volume.img"; }

    bool command(const char* program, const QStringList& arguments) {
        QProcess process;
        process.start(QString::fromLatin1(program), arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            reason_ = std::string(program) + " failed: " + process.errorString().toStdString() + " " +
                      process.readAllStandardError().toStdString();
            return false;
        }
        return true;
    }

    std::filesystem::path place_;
    bool mounted_ = false;
    bool frozen_ = false;
    std::string reason_;
};

} // namespace tandrel::test

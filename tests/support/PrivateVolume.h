#pragma once

// A small volume for end-to-end tests: a tmpfs of a given size on a folder, in a mount namespace of
// its own that a holder process keeps for as long as the object lives. Programs started in it see
// the volume at the folder (and it outlives their restarts); the test's own namespace still sees
// the empty folder, and reads the volume through the holder's root. Needs root (CAP_SYS_ADMIN) and
// util-linux's `unshare` and `nsenter`.

#include <QProcess>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/prctl.h>

namespace tandrel::test {

class PrivateVolume {
public:
    // Mounts `megabytes` MiB on `folder` (which must exist); mounted() says whether it could.
    PrivateVolume(const std::filesystem::path& folder, int megabytes) {
        holder_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // The holder reads its input until the test closes it: the namespace lives as long.
        holder_.start(QStringLiteral("unshare"),
                      {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                       QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("mount -t tmpfs -o size=\"$1\"m tandrel-volume \"$2\" && echo mounted "
                                      "&& exec cat"),
                       QStringLiteral("sh"), QString::number(megabytes),
                       QString::fromStdString(folder.string())});
        while (!holder_.canReadLine() && holder_.waitForReadyRead(10000)) {
        }
        mounted_ = holder_.canReadLine() && holder_.readLine().trimmed() == "mounted";
        if (!mounted_)
            reason_ = holder_.readAllStandardError().toStdString();
    }
    ~PrivateVolume() {
        holder_.closeWriteChannel();
        if (!holder_.waitForFinished(10000))
            holder_.kill();
        holder_.waitForFinished();
    }
    PrivateVolume(const PrivateVolume&) = delete;
    PrivateVolume& operator=(const PrivateVolume&) = delete;

    bool mounted() const { return mounted_; }
    // Why it could not be mounted, as the commands told.
    const std::string& reason() const { return reason_; }

    // Starts `program` in the volume's namespace: the process is the program's own.
    void start(QProcess& process, const QString& program, const QStringList& arguments) const {
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process.start(QStringLiteral("nsenter"),
                      QStringList{QStringLiteral("--target"), QString::number(holder_.processId()),
                                  QStringLiteral("--mount"), QStringLiteral("--"), program} +
                          arguments);
    }

    // Where the test reads a path of the volume's namespace (one under the folder, say).
    std::filesystem::path outside(const std::filesystem::path& inside) const {
        return std::filesystem::path("/proc") / std::to_string(holder_.processId()) / "root" /
               inside.relative_path();
    }

private:
    QProcess holder_;
    bool mounted_ = false;
    std::string reason_;
};

} // namespace tandrel::test

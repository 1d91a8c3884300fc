#pragma once
// For tests that start the programs: a user of their own, with empty home, settings, cache, data
// and runtime folders under `root`, and a single-copy lock of its own, as the environment the program
// is started in.
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace tandrel {

inline QProcessEnvironment freshUserEnvironment(const QString& root) {
    QDir folder(root);
    for (const char* name : {"config", "cache", "data", "runtime", "home"})
        folder.mkpath(QString::fromLatin1(name));
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    // No autosave between a test's steps, however slow the machine: it would save what a step checks
    // unsaved (autosave itself is tested in process).
    environment.insert(QStringLiteral("TANDREL_AUTOSAVE_SECONDS"), QStringLiteral("86400"));
    // A single-copy lock of this user's own, so that a controller the real user runs keeps no copy
    // of the test's out (and the test's copies keep each other out).
    environment.insert(QStringLiteral("TANDREL_TEST_INSTANCE"), root);
    return environment;
}

} // namespace tandrel

#pragma once
// The environment of a program a test starts as its user would: a home, settings, cache, data and
// (private) runtime folder of its own inside `root`, and windows on the X display `display`.
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace tandrel {

inline QProcessEnvironment freshProgramEnvironment(const QString& root, const QString& display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QDir folder(root);
    const std::pair<const char*, const char*> places[] = {{"HOME", "home"},
                                                          {"XDG_CONFIG_HOME", "config"},
                                                          {"XDG_CACHE_HOME", "cache"},
                                                          {"XDG_DATA_HOME", "data"},
                                                          {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto& [variable, name] : places) {
        folder.mkpath(QString::fromLatin1(name));
        environment.insert(QString::fromLatin1(variable), folder.filePath(QString::fromLatin1(name)));
    }
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    return environment;
}

} // namespace tandrel

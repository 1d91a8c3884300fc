#pragma once
// Scene packages written by the document layer itself for the programs' tests, and read back as the
// tree of their "Scene.plist". Link with tandrel_document.
#include "document/DocumentTypes.h"
#include "document/SceneDocument.h"
#include "media/StagingArea.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/foundation/coding/PropertyList.h"
#include "model/records/PlayerData.h"
#include "support/ManualMainQueue.h"

#include <QFile>
#include <QString>

#include <span>
#include <string>
#include <vector>

namespace tandrel {

// Saves the document as the package `name` in `folder` and closes it; answers the package's path.
inline QString savePackage(SceneDocument& document, const QString& folder, const QString& name) {
    const QString path =
        folder + QLatin1Char('/') + name + QLatin1Char('.') + QString::fromUtf8(scenePackageExtension.data());
    document.save(path.toStdString(), DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
    document.close();
    return path;
}

// A scene package whose groups and players are named as `groups` gives them (a group's name, then
// its players' names).
inline QString makeShowPackage(const QString& folder, const QString& name,
                               const std::vector<std::vector<std::string>>& groups) {
    FakeMainThread mainThread;
    setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = SceneDocument::make();
    auto& scene = *document->scene();
    for (const auto& group : groups) {
        scene.insertGroup(PlayerGroup::makeRecord(group.front()), 0, true, nullptr);
        for (std::size_t player = 1; player < group.size(); ++player) {
            PlayerData record;
            record.name = group[player];
            scene.insertPlayer(record, scene.groups().back(), false, nullptr);
        }
    }
    scene.removeGroup(0, nullptr);
    return savePackage(*document, folder, name);
}

inline Json sceneTree(const QString& package) {
    QFile file(package + QStringLiteral("/Scene.plist"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return parsePlist(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
}

} // namespace tandrel

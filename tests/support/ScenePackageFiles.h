#pragma once
// Scene packages for tests of the programs: written by the document layer itself, and read back
// as the tree their "Scene.plist" holds.
#include "document/DocumentTypes.h"
#include "document/SceneDocument.h"
#include "model/foundation/coding/PropertyList.h"

#include <QFile>
#include <QString>

#include <span>

namespace tandrel::testing {

// Saves the document as the package `name` in `folder` and closes it; answers the package's path.
inline QString savePackage(SceneDocument& document, const QString& folder, const QString& name) {
    const QString path =
        folder + QLatin1Char('/') + name + QLatin1Char('.') + QString::fromUtf8(scenePackageExtension.data());
    document.save(path.toStdString(), DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
    document.close();
    return path;
}

// None when the package has no readable "Scene.plist".
inline Json sceneTree(const QString& package) {
    QFile file(package + QStringLiteral("/Scene.plist"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return parsePlist(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
}

} // namespace tandrel::testing

/*
 * Gives the documents folder Qt reports, or the home folder when that path does not exist.
 */
#include "ui/shell/DocumentsFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace tandrel {

QString documentsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(folder).exists() ? folder : QDir::homePath();
}

} // namespace tandrel

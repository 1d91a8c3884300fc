/*
 * Builds and opens the two window-modal dialogs of media import: a multi-file open dialog whose
 * chosen paths go to a callback, and a warning sheet carrying a failure reason. Both are parented
 * to the receiver's window and deleted by Qt when closed, so callers own neither.
 */
#include "ui/lists/MediaFileDialogs.h"

#include "media/StillImageKinds.h"
#include "ui/controls/CompletionsWaitForQuestions.h"
#include "ui/controls/QtText.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tandrel {

namespace {

QString mediaFileFilter() {
    // The still-image patterns go inside the same parentheses as the fixed movie extensions, so
    // one filter entry lists every importable kind.
    return QStringLiteral(
               "Movies and Images (*.mov *.mp4 *.m4v *.mkv *.webm *.avi *.mpg *.mpeg *.ts *.mxf %1)")
        .arg(qt(stillImageNamePatterns()));
}

} // namespace

void chooseMediaFiles(QWidget* receiver, std::function<void(std::vector<std::filesystem::path>)> chosen) {
    auto* dialog = new QFileDialog(receiver->window(), QObject::tr("Add Media"));
    dialog->setObjectName(QStringLiteral("addMediaDialog"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(mediaFileFilter());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    CompletionsWaitForQuestions::watch(*dialog);
    // The receiver is the connection's context, so the lambda is dropped if the receiver is
    // destroyed before the operator chooses.
    QObject::connect(dialog, &QFileDialog::filesSelected, receiver,
                     [chosen = std::move(chosen)](const QStringList& files) {
                         std::vector<std::filesystem::path> paths;
                         for (const QString& file : files)
                             paths.emplace_back(file.toStdString());
                         chosen(std::move(paths));
                     });
    // open() returns at once; the selection arrives later through filesSelected.
    dialog->open();
}

QMessageBox* showImportFailureSheet(QWidget* receiver, const std::string& reason) {
    auto* sheet = new QMessageBox(QMessageBox::Warning, QString(), QObject::tr(importFailedMessage),
                                  QMessageBox::NoButton, receiver->window());
    sheet->setObjectName(QStringLiteral("importFailureSheet"));
    sheet->setInformativeText(qt(reason));
    sheet->addButton(QObject::tr("OK"), QMessageBox::AcceptRole);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

} // namespace tandrel

#pragma once
// A dialog that asks without a loop of its own (see Alert.h): opened modal to its parent's window,
// its answer told once, from the event loop, when it closes.
#include "ui/shell/SceneFileDialogs.h"

#include <QCoreApplication>
#include <QDialog>

#include <functional>
#include <optional>
#include <utility>

namespace tandrel {

// Opens `dialog`; once it closes, `chosen` hears `accepted()` when it was accepted, else none.
inline void tellOnceClosed(QDialog& dialog, SceneFileDialogs::Chosen chosen,
                           std::function<std::optional<std::filesystem::path>()> accepted) {
    QObject::connect(
        &dialog, &QDialog::finished, &dialog,
        [chosen = std::move(chosen), accepted = std::move(accepted)](int result) {
            auto file = result == QDialog::Accepted ? accepted() : std::nullopt;
            QMetaObject::invokeMethod(
                qApp, [chosen, file = std::move(file)] { chosen(file); }, Qt::QueuedConnection);
        },
        Qt::SingleShotConnection);
    dialog.open();
}

} // namespace tandrel

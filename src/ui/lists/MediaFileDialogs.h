#pragma once
// The dialogs the lists show when they import media files: the open dialog of "Add Media…" and the
// sheet of an import that failed. Both are window-modal and delete themselves when closed.
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QMessageBox;

namespace tandrel {

// Files the operator chose reach `chosen`, unless `receiver` is gone by then.
void chooseMediaFiles(QWidget* receiver, std::function<void(std::vector<std::filesystem::path>)> chosen);

inline constexpr const char* importFailedMessage = "Could not import document";

// That message with the reason, on the receiver's window.
QMessageBox* showImportFailureSheet(QWidget* receiver, const std::string& reason);

} // namespace tandrel

#pragma once
// How the scene file dialogs keep a package one file: they learn of every folder they come to show,
// and show a package they will not enter as a file, in the folder it lies in.
#include <filesystem>
#include <functional>

class QFileDialog;
class QIcon;
class QString;

namespace tandrel {

// Calls `shown` with each folder the dialog comes to show, whichever way it got there (a
// double-click, a typed path, the history, the places), once that turn is over.
void onFolderShown(QFileDialog& dialog, std::function<void(const QString& folder)> shown);

// Shows the folder the package lies in, the package selected and named in the name field.
void selectPackageBeside(QFileDialog& dialog, const std::filesystem::path& package);

// Lets go of the rows selected in the dialog's list unless they are what its name field names. The
// dialog takes the selected rows over the name typed, and lets go of them as a name is typed only
// while the field has the focus, which a completion list up takes: the name shown in the field would
// not be the one saved or opened. Called as the dialog takes a name.
void dropSelectionBesideTypedName(QFileDialog& dialog);

// Lists the packages as the show files they are: a document's icon and the kind "Scene", where the
// file system would say "Folder".
void listPackagesAsFiles(QFileDialog& dialog);

// The icon a recent show is listed with: a document's, as a package's in the dialogs, told from its
// name alone: the show may lie on a share that does not answer, and the window never waits on it.
QIcon recentShowIcon();

} // namespace tandrel

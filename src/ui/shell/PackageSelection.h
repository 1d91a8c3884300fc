#pragma once
// How the scene file dialogs show a package they will not enter: the folder it lies in, the package
// selected and its name in the name field, as a file is shown.
#include <filesystem>

class QFileDialog;

namespace tandrel {

void selectPackageBeside(QFileDialog& dialog, const std::filesystem::path& package);

} // namespace tandrel

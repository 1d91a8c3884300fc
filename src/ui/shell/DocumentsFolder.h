#pragma once
// Where the file dialogs of scene documents start: the documents folder, else the home folder, not
// wherever the program was started.
#include <QString>

namespace tandrel {

QString documentsFolder();

} // namespace tandrel

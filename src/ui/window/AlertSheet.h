#pragma once
// An alert as a sheet on a document window: window-modal, it does not wait for the answer.
#include <QString>

class QWidget;

namespace tandrel {

struct Alert;

void presentAlertSheet(QWidget* window, const Alert& alert, const QString& objectName);

} // namespace tandrel

#pragma once
// The failure report of a request task: one line per failing player, "<node name>: <message>",
// in a popover below the button that opened it; it closes when the operator clicks elsewhere.
#include <QFrame>

class QLabel;

namespace tandrel {

class TaskErrorReport final : public QFrame {
public:
    explicit TaskErrorReport(const QString& summary, QWidget* parent = nullptr);

    // Shows it below `anchor`, kept on the anchor's screen.
    void showBelow(QWidget& anchor);
    QLabel& errorLabel() const { return *label_; }

private:
    QLabel* label_;
};

} // namespace tandrel

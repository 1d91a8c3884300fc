#pragma once
// A bar across a window that tells something without stopping anyone: it takes no focus and no
// keys, shows one message at a time, and goes when its close button is clicked.
#include <QFrame>

class QLabel;
class QToolButton;

namespace tandrel {

class NoticeBar final : public QFrame {
public:
    explicit NoticeBar(QWidget* parent = nullptr);

    void showMessage(const QString& message);
    QString message() const;

private:
    QLabel* text_;
    QToolButton* close_;
};

} // namespace tandrel

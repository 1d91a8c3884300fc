#pragma once
// The small sheet in which the operator types the address of a network source. Open is enabled
// only for a complete address; confirming closes the sheet first and then hands the text on.

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace tandrel {

class UrlPickerSheet final : public QDialog {
    Q_OBJECT
public:
    // `openUrlString` receives the confirmed text after the sheet closed.
    UrlPickerSheet(std::function<void(const QString&)> openUrlString, QWidget* parent = nullptr);

    QLineEdit* urlField() const { return urlField_; }
    QPushButton* openButton() const { return openButton_; }

private:
    void openEnteredUrl();

    std::function<void(const QString&)> openUrlString_;
    QLineEdit* urlField_ = nullptr;
    QPushButton* openButton_ = nullptr;
};

} // namespace tandrel

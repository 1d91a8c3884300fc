/*
 * Builds a window-modal dialog with a prompt, a text field and Cancel and Open buttons. Each edit
 * of the field is judged again by UrlValidator::isAcceptable to enable or disable Open. Open
 * closes the dialog and then passes the typed text to the callback given at construction.
 */
#include "ui/media/UrlPickerSheet.h"

#include "ui/media/UrlValidator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tandrel {

UrlPickerSheet::UrlPickerSheet(std::function<void(const QString&)> openUrlString, QWidget* parent)
    : QDialog(parent), openUrlString_(std::move(openUrlString)) {
    setObjectName(QStringLiteral("urlPickerSheet"));
    setWindowTitle(QStringLiteral("Open URL"));
    setWindowModality(Qt::WindowModal);

    auto* prompt = new QLabel(QStringLiteral("Enter the URL of a network stream:"), this);
    prompt->setObjectName(QStringLiteral("urlPrompt"));
    urlField_ = new QLineEdit(this);
    urlField_->setObjectName(QStringLiteral("urlField"));
    urlField_->setPlaceholderText(QStringLiteral("rtsp://camera.local/stream"));
    urlField_->setMinimumWidth(360);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    openButton_ = new QPushButton(QStringLiteral("Open"), this);
    openButton_->setObjectName(QStringLiteral("openButton"));
    // Open is the default button, so Return confirms, but it starts disabled because the field
    // starts empty. Return does nothing until the text becomes acceptable.
    openButton_->setDefault(true);
    openButton_->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(openButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(urlField_);
    layout->addLayout(buttons);

    connect(urlField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { openButton_->setEnabled(UrlValidator::isAcceptable(text)); });
    // Cancel only rejects, and the callback is never called.
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(openButton_, &QPushButton::clicked, this, &UrlPickerSheet::openEnteredUrl);
}

void UrlPickerSheet::openEnteredUrl() {
    // Closed first, so that whatever the receiver shows appears over the explorer.
    const QString text = urlField_->text();
    accept();
    // With an empty callback, confirming only closes the dialog.
    if (openUrlString_)
        openUrlString_(text);
}

} // namespace tandrel

/*
 * Builds two fixed-size top-level windows: the about window and, on demand, a read-only
 * acknowledgements window. The about window's labels and three buttons are laid out once in its
 * constructor. Website and Feedback hand their addresses to the `openURL` callback it was given.
 * Acknowledgements creates the second window on first use, then shows and raises it.
 */
#include "ui/shell/AboutWindow.h"

#include "app/AboutTexts.h"
#include "app/Lorvane.h"
#include "ui/controls/QtText.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tandrel {

namespace {

// Puts the window's centre on the centre of the primary screen's available area. Example: a
// 1920×1040 area gives centre (959, 519), and a 560×480 window has centre (279, 239), so the
// window moves to (680, 280). With no primary screen the window stays where it is.
void centre(QWidget& window) {
    if (auto* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}

} // namespace

AcknowledgementsWindow::AcknowledgementsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("acknowledgementsWindow"));
    setWindowTitle(QStringLiteral("Acknowledgements"));
    setAccessibleName(windowTitle());
    text_ = new QTextEdit(this);
    text_->setObjectName(QStringLiteral("acknowledgementsText"));
    text_->setAccessibleName(QStringLiteral("Acknowledgements"));
    text_->setReadOnly(true);
    text_->setPlainText(qt(acknowledgementsText(Lorvane::productName(), acknowledgements())));
    QFont font = text_->font();
    font.setPointSize(12);
    text_->setFont(font);
    // A 20-pixel margin keeps the text off the edges, since the layout around it has none.
    text_->document()->setDocumentMargin(20);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text_);
    setFixedSize(560, 480);
}

void AcknowledgementsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // On every show, including a repeat show, keyboard input goes to the text view.
    text_->setFocus();
}

AboutWindow::AboutWindow(std::optional<std::string> ndiLibraryVersion,
                         std::function<void(const std::string&)> openURL, QWidget* parent)
    : QWidget(parent, Qt::Window), openURL_(std::move(openURL)) {
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(QStringLiteral("About ") + qt(Lorvane::displayName()));
    setAccessibleName(windowTitle());

    auto* name = new QLabel(qt(Lorvane::displayNameUppercased()), this);
    name->setObjectName(QStringLiteral("appNameLabel"));
    QFont large = name->font();
    // The name is 1.8 times the label's default size, so 10 pt becomes 18 pt.
    large.setPointSizeF(large.pointSizeF() * 1.8);
    large.setBold(true);
    name->setFont(large);
    auto* version = new QLabel(qt(aboutVersionText(ndiLibraryVersion)), this);
    version->setObjectName(QStringLiteral("appVersionLabel"));
    version->setAlignment(Qt::AlignHCenter);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* website = new QPushButton(QStringLiteral("Website"), this);
    website->setObjectName(QStringLiteral("websiteButton"));
    auto* feedback = new QPushButton(QStringLiteral("Feedback"), this);
    feedback->setObjectName(QStringLiteral("feedbackButton"));
    auto* thanks = new QPushButton(QStringLiteral("Acknowledgements"), this);
    thanks->setObjectName(QStringLiteral("acknowledgementsButton"));
    // The buttons never open addresses themselves: each goes through the callback from the
    // constructor.
    connect(website, &QPushButton::clicked, this, [this] { openURL_(websiteURL()); });
    connect(feedback, &QPushButton::clicked, this, [this] { openURL_(feedbackURL()); });
    connect(thanks, &QPushButton::clicked, this, [this] {
        auto& window = acknowledgementsWindow();
        window.show();
        window.raise();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(website);
    buttons->addWidget(feedback);
    buttons->addWidget(thanks);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addWidget(version, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    // This runs after the layout is filled, so the fixed size is the size the finished layout asks
    // for.
    setFixedSize(sizeHint());
}

void AboutWindow::showWindow() {
    // A window that is already visible keeps the place the user moved it to.
    if (!isVisible())
        centre(*this);
    show();
    raise();
    activateWindow();
}

AcknowledgementsWindow& AboutWindow::acknowledgementsWindow() {
    if (!acknowledgements_)
        acknowledgements_ = new AcknowledgementsWindow(this);
    return *acknowledgements_;
}

} // namespace tandrel

#pragma once
// The about window: the product's name, version, website and NDI version, with buttons for the
// website, feedback and the acknowledgements (the libraries used and their licences).
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QTextEdit;

namespace tandrel {

class AcknowledgementsWindow final : public QWidget {
public:
    explicit AcknowledgementsWindow(QWidget* parent = nullptr);
    QTextEdit* textView() const { return text_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTextEdit* text_;
};

class AboutWindow final : public QWidget {
public:
    // `openURL` opens an address in the user's browser or mail program.
    AboutWindow(std::optional<std::string> ndiLibraryVersion, std::function<void(const std::string&)> openURL,
                QWidget* parent = nullptr);

    // Shows the window, centred on the screen when it was not visible.
    void showWindow();
    AcknowledgementsWindow& acknowledgementsWindow();

private:
    std::function<void(const std::string&)> openURL_;
    AcknowledgementsWindow* acknowledgements_ = nullptr;
};

} // namespace tandrel

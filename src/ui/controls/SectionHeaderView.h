#pragma once
// The header of an inspector section: disclosure button, title, status text, reset button. Its
// rows are the widgets of its parent's layout that carry its tag; collapsing hides them and is
// remembered under "Sec#<parent's tag>.<header's tag>" (stored YES: open), so every inspector opens
// with its sections as the operator left them. A section the inspector marks active (its values
// differ from their defaults) shows in the accent colour with its reset button. Hiding the header
// hides its rows and separator without touching the remembered state.
#include <QWidget>

#include <string>

class QLabel;
class QToolButton;

namespace tandrel {

class UserDefaults;

// A widget's tag (the "tag" property), -1 when it has none.
int viewTag(const QWidget* widget);
void setViewTag(QWidget* widget, int tag);
std::string sectionStateKey(int parentTag, int headerTag);

class SectionHeaderView final : public QWidget {
public:
    SectionHeaderView(UserDefaults& defaults, const QString& title, int tag, QWidget* parent = nullptr);

    // Reads the remembered state and applies it; call once the section's rows are in place.
    void awake();
    void toggleCollapse();
    bool isCollapsed() const { return collapsed_; }
    bool isActive() const { return active_; }
    void setActive(bool active);
    std::string stateDefaultsKey() const;

    QToolButton* disclosureButton() const { return disclosure_; }
    QLabel* headerLabel() const { return header_; }
    QLabel* statusLabel() const { return status_; }
    QToolButton* resetButton() const { return reset_; }
    void setSeparator(QWidget* separator) { separator_ = separator; }

    void setVisible(bool visible) override;

protected:
    // A click on the title or the header's empty space folds as the triangle does (the labels pass
    // their clicks on to the header).
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyCollapse(bool persist);
    void updateRows(bool hide);
    void updateActiveAppearance();

    UserDefaults& defaults_;
    QToolButton* disclosure_;
    QLabel* header_;
    QLabel* status_;
    QToolButton* reset_;
    QWidget* separator_ = nullptr;
    bool initialized_ = false;
    bool active_ = false;
    bool collapsed_ = false;
};

} // namespace tandrel

#pragma once
// The base of the application's panels: appearing, disappearing and layout reach a panel as four
// hooks, so every panel reacts to them the same way. A panel that overrides a hook need not call
// the base one (they do nothing).
#include <QWidget>

namespace tandrel {

class Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // As the panel shows, before it is drawn.
    virtual void panelWillAppear() {}
    // Once the show has been handled (the next turn of the event loop), while it is still shown.
    virtual void panelDidAppear() {}
    // Before the panel hides.
    virtual void panelWillDisappear() {}
    // After its size changed.
    virtual void panelDidLayout() {}

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace tandrel

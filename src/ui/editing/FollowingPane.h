#pragma once
// A document pane driven by one of the following controllers: the document and compositor the
// window announces are handed to the controller before the message goes on to the panes inside.
#include "ui/editing/SceneDocumentController.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>

#include <memory>

namespace tandrel {

template <class Controller> class FollowingPane : public DocumentPane, public Controller {
public:
    using DocumentPane::DocumentPane;
    // The focus moves as the pane's fields go, after this part of the pane has gone.
    ~FollowingPane() override { QObject::disconnect(focusWatch_); }

    void sceneDocumentDidChange() override {
        Controller::sceneDocumentDidChange(tandrel::sceneDocument(*this));
        DocumentPane::sceneDocumentDidChange();
    }

    void compositorDidChange() override {
        if constexpr (requires(Controller & controller) { controller.compositor(); }) {
            auto* window = sceneDocumentController(*this);
            Controller::compositorDidChange(window ? window->compositor() : nullptr);
        }
        DocumentPane::compositorDidChange();
    }

protected:
    // Typing into a text field of the pane holds the pane on the item the field shows, and the window
    // on this pane, until the field's own commit has given the text to that item (on Return or as
    // the operator leaves the field); then the pane follows the selection as it is. A pane calls it
    // once its fields are built, their commits connected.
    void holdWhileTyping() {
        for (QLineEdit* field : this->template findChildren<QLineEdit*>()) {
            // A stepper applies each value as it is typed.
            if (qobject_cast<QAbstractSpinBox*>(field->parentWidget()))
                continue;
            QObject::connect(field, &QLineEdit::textEdited, this, [this] {
                if (Controller::isTyping())
                    return;
                Controller::beginTyping();
                if (auto* window = sceneDocumentController(*this))
                    window->setTyping(true);
            });
            QObject::connect(field, &QLineEdit::editingFinished, this, [this] { endTypingHold(); });
        }
        // Should a field not tell its end (a pop-up took the focus first), the focus leaving the
        // pane ends the hold all the same.
        focusWatch_ =
            QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
                if (!(now && this->isAncestorOf(now)))
                    endTypingHold();
            });
    }

private:
    // A field that keeps the focus once the pane has moved on to another item would let the next
    // key (a Backspace, a correction) edit an item the operator never chose: it gives the focus up.
    void endTypingHold() {
        if (!Controller::isTyping())
            return;
        const bool movedOn = Controller::endTyping();
        if (auto* window = sceneDocumentController(*this))
            window->setTyping(false);
        if (QWidget* focused = QApplication::focusWidget(); movedOn && focused && this->isAncestorOf(focused))
            focused->clearFocus();
    }

    QMetaObject::Connection focusWatch_;
};

} // namespace tandrel

#pragma once
// A document pane driven by one of the following controllers: the document and compositor the
// window announces are handed to the controller before the message goes on to the panes inside.
#include "ui/editing/SceneDocumentController.h"

#include <QLineEdit>

#include <functional>
#include <memory>

namespace tandrel {

template <class Controller> class FollowingPane : public DocumentPane, public Controller {
public:
    using DocumentPane::DocumentPane;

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
    // Makes `field` the pane's name field: typing into it holds the pane on the item it shows, and
    // the window on this pane, until `commit` has given the name to that item on Return or as the
    // operator leaves the field; then the pane follows the selection as it is.
    void bindNameField(QLineEdit& field, std::function<void()> commit) {
        QObject::connect(&field, &QLineEdit::textEdited, this, [this] {
            if (Controller::isTypingName())
                return;
            Controller::beginNameTyping();
            if (auto* window = sceneDocumentController(*this))
                window->setTypingName(true);
        });
        QObject::connect(&field, &QLineEdit::editingFinished, this, [this, commit = std::move(commit)] {
            commit();
            if (!Controller::isTypingName())
                return;
            Controller::endNameTyping();
            if (auto* window = sceneDocumentController(*this))
                window->setTypingName(false);
        });
    }
};

} // namespace tandrel

#pragma once
// A document pane driven by one of the following controllers: the document and compositor the
// window announces are handed to the controller before the message goes on to the panes inside.
#include "ui/editing/SceneDocumentController.h"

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
};

} // namespace tandrel

/*
 * Implements how a widget finds its document window and how document and compositor messages are
 * delivered recursively to the panes.
 */
#include "ui/editing/SceneDocumentController.h"

namespace tandrel {

namespace {

// Walks the children depth-first in child order. It stops at each DocumentPane, whose handler
// passes the message further down itself, and skips child windows.
void sendToPanes(QWidget& root, void (DocumentPane::*message)()) {
    for (QObject* child : root.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow())
            continue;
        if (auto* pane = dynamic_cast<DocumentPane*>(widget))
            (pane->*message)();
        else
            sendToPanes(*widget, message);
    }
}

} // namespace

SceneDocumentController* sceneDocumentController(const QWidget& widget) {
    return dynamic_cast<SceneDocumentController*>(widget.window());
}

std::shared_ptr<SceneDocument> sceneDocument(const QWidget& widget) {
    auto* controller = sceneDocumentController(widget);
    return controller ? controller->sceneDocument() : nullptr;
}

// The base passes the message only to nested panes; overrides refresh first and then call it.
void DocumentPane::sceneDocumentDidChange() {
    sendToPanes(*this, &DocumentPane::sceneDocumentDidChange);
}

void DocumentPane::compositorDidChange() {
    sendToPanes(*this, &DocumentPane::compositorDidChange);
}

void sendSceneDocumentDidChange(QWidget& root) {
    sendToPanes(root, &DocumentPane::sceneDocumentDidChange);
}

void sendCompositorDidChange(QWidget& root) {
    sendToPanes(root, &DocumentPane::compositorDidChange);
}

} // namespace tandrel

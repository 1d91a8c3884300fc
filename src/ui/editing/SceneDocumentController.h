#pragma once
// How a document window's pane reaches its document and compositor: it asks the window it is in
// every time, caching nothing, so moving the pane to another window switches document at once. It
// hears of changes through sceneDocumentDidChange and compositorDidChange, passed from the window's
// content down through the panes, each refreshing before passing them on.
#include <QWidget>

#include <memory>

namespace tandrel {

class SceneDocument;
class WindowCompositor;

enum class InspectorPane { player = 0, layer = 1, item = 2 };

// Adopted by the document window; a window that does not adopt it is no document window.
class SceneDocumentController {
public:
    virtual ~SceneDocumentController() = default;
    virtual std::shared_ptr<SceneDocument> sceneDocument() const = 0;
    // The compositor of the selected player item; none before a selection.
    virtual std::shared_ptr<WindowCompositor> compositor() const = 0;
    virtual void showInspector(InspectorPane pane) = 0;
    // A name or value is being typed in the shown inspector pane (true), or was committed or left:
    // the window keeps showing that pane meanwhile, whatever list the show moves.
    virtual void setTyping(bool typing) = 0;
};

// The document window showing `widget`; none when its window is no document window.
SceneDocumentController* sceneDocumentController(const QWidget& widget);
std::shared_ptr<SceneDocument> sceneDocument(const QWidget& widget);

// A pane of the document window. Overrides refresh the pane, then call the base, which passes the
// message on to the panes inside this one, in child order.
class DocumentPane : public QWidget {
public:
    explicit DocumentPane(QWidget* parent = nullptr) : QWidget(parent) {}

    virtual void sceneDocumentDidChange();
    virtual void compositorDidChange();
};

// Sends the message to the outermost panes inside `root` (which pass it further down).
void sendSceneDocumentDidChange(QWidget& root);
void sendCompositorDidChange(QWidget& root);

} // namespace tandrel

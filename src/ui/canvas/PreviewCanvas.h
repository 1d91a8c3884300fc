#pragma once
// Canvas editing on a document window's preview: the editor's view laid over the preview, with
// the window's compositor holding the selection, the document's undo manager and the window's layer
// inspector and layer list behind it. Main thread only.
namespace tandrel {

class CanvasView;
class SceneDocumentWindowController;

// Answers the view, owned by the window's preview.
CanvasView& installCanvasEditing(SceneDocumentWindowController& window);

} // namespace tandrel

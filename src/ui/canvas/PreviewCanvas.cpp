/*
 * Lays a canvas editor over a document window's playback preview and connects it to the window's
 * state through a delegate. The delegate builds editable boxes from the playback manager, converts
 * between those boxes and the compositor's selected layers, hands out the document's undo manager,
 * and sends deletion through the layer list's controller. installCanvasEditing creates the
 * delegate and the view. It then wires the view's deleteSelection and editsFor hooks to the
 * delegate, and the preview's compositorDidChange to the editor's itemsDidChange.
 */
#include "ui/canvas/PreviewCanvas.h"

#include "document/SceneDocument.h"
#include "engine/playback/Compositor.h"
#include "ui/canvas/CanvasView.h"
#include "ui/canvas/PreviewEditingItems.h"
#include "ui/lists/LayerListView.h"
#include "ui/preview/PlaybackPreview.h"
#include "ui/window/DocumentPanes.h"
#include "ui/window/SceneDocumentWindowController.h"

#include <QObject>

namespace tandrel {

namespace {

class WindowCanvasDelegate final : public QObject, public CanvasEditingDelegate {
public:
    // As a QObject the delegate is parented to the window's preview, which deletes it; it keeps
    // references to the window and to that preview's playback.
    explicit WindowCanvasDelegate(SceneDocumentWindowController& window)
        : QObject(&window.preview()), window_(window), preview_(window.preview().playback()) {}

    EditingItems editableItems() override { return previewEditingItems(preview_.manager()); }

    EditingItems selectedItems() override {
        const auto& compositor = preview_.compositor();
        // Without a compositor nothing counts as selected, even when editable items exist.
        return compositor ? selectedEditingItems(*compositor, editableItems()) : EditingItems{};
    }

    void setSelectedItems(const EditingItems& items) override {
        if (const auto& compositor = preview_.compositor())
            compositor->setSelectedLayers(layersOfItems(items));
    }

    bool showsPlayerView() const override { return preview_.currentView() == Compositor::View::player; }

    std::shared_ptr<UndoManager> undoManager() override {
        auto document = window_.sceneDocument();
        return document ? document->undoManager() : nullptr;
    }

    void showLayerInspector() override { window_.showInspector(InspectorPane::layer); }

    // Deletion goes through the layer list's own command, so it is checked and performed as the
    // list's delete would be; nothing happens when that command is disabled or there is no
    // compositor.
    void deleteSelection() {
        const auto& compositor = preview_.compositor();
        if (!compositor)
            return;
        LayerListController& list = window_.layerList().list().controller();
        // A copy: deleting updates the compositor's selection.
        const auto layers = compositor->selectedLayers();
        if (list.validate(LayerListCommand::deleteLayers, layers).enabled)
            list.deleteLayers(layers);
    }

    // True only for a sender that is the current compositor; with no compositor no sender is this
    // canvas's.
    bool edits(ObjectIdentity sender) const {
        return preview_.compositor() && sender == ObjectIdentity(preview_.compositor());
    }

private:
    SceneDocumentWindowController& window_;
    PlaybackPreview& preview_;
};

} // namespace

CanvasView& installCanvasEditing(SceneDocumentWindowController& window) {
    auto* delegate = new WindowCanvasDelegate(window);
    auto* view = new CanvasView(window.preview().playback().view(), *delegate);
    view->deleteSelection = [delegate] { delegate->deleteSelection(); };
    view->editsFor = [delegate](ObjectIdentity sender) { return delegate->edits(sender); };
    // When the compositor changes, the editor is told its items changed, so its boxes are rebuilt
    // from the new one.
    window.preview().playback().compositorDidChange = [view] { view->editor().itemsDidChange(); };
    return *view;
}

} // namespace tandrel

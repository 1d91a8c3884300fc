#pragma once
// The document window's five panes side by side: player list, layer list, preview, slide list and
// inspector. Each pane keeps within its least and greatest width; the widths the operator drags are
// kept in the user defaults under "MainSplit". The inspector is as wide as its widest row needs, and
// the other panes are fitted around it whenever the view is resized or the inspector's rows change.
// Main thread only.
#include <QSplitter>

namespace tandrel {

class InspectorView;
class LayerListPane;
class PlayerListPane;
class PreviewPane;
class SlideListPane;
class UserDefaults;

class DocumentSplitView final : public QSplitter {
public:
    static constexpr const char* autosaveKey = "MainSplit";

    DocumentSplitView(UserDefaults& defaults, QWidget* parent);

    PlayerListPane& playerList() const { return *playerList_; }
    LayerListPane& layerList() const { return *layerList_; }
    PreviewPane& preview() const { return *preview_; }
    SlideListPane& slideList() const { return *slideList_; }
    InspectorView& inspector() const { return *inspector_; }

    // The inspector column as wide as its widest row needs (it never narrows, so that it does not
    // jump as its content changes), then the other panes fitted around it.
    void fitInspectorWidth();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The panes' widths fitted to the view: the preview gives way first, then the slide list, the
    // layer list and the player list, each down to its least width.
    void fitPaneWidths();
    // Once the splitter's own resizing (or the inspector's new rows) has run: the fit corrects it.
    void fitSoon();

    UserDefaults& defaults_;
    PlayerListPane* playerList_;
    LayerListPane* layerList_;
    PreviewPane* preview_;
    SlideListPane* slideList_;
    InspectorView* inspector_;
    bool fitPending_ = false;
    // No widths kept from an earlier run and none dragged yet: the panes share the room from their
    // default widths, so the lists take spare room before the preview does.
    bool defaultPaneWidths_ = true;
};

} // namespace tandrel

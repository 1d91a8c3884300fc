#pragma once
// The five panes of the document window. Each finds its document and compositor through its window
// and refreshes itself when they change; the lists' fuller behaviour (editing, drag and drop, their
// own cells) plugs into these panes.
#include "model/foundation/ScopedObserver.h"
#include "ui/window/SceneDocumentController.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QStandardItem;
class QStandardItemModel;

namespace tandrel {

class LayerListView;
class ListOutlineView;
class SlideListView;
class PlayerItem;

// A titled list pane around an outline view.
class OutlinePane : public DocumentPane {
public:
    OutlinePane(const QString& title, const QString& name, QWidget* parent = nullptr);
    ListOutlineView* outlineView() const { return outline_; }
    QStandardItemModel* model() const { return model_; }

protected:
    // A pane whose list brings its own outline and model.
    OutlinePane(const QString& title, const QString& name, QWidget* list, ListOutlineView* outline,
                QWidget* parent);

    ListOutlineView* outline_;
    QStandardItemModel* model_ = nullptr;
};

// Groups with their players; selecting a row makes it the document's selected player.
class PlayerListPane final : public OutlinePane {
public:
    explicit PlayerListPane(QWidget* parent = nullptr);
    void sceneDocumentDidChange() override;
    // The row items, in row order (groups, each followed by its players).
    const std::vector<std::shared_ptr<PlayerItem>>& rowItems() const { return rows_; }

private:
    void reload();
    void selectDocumentSelectedPlayer();
    void selectionChanged();

    std::vector<std::shared_ptr<PlayerItem>> rows_;
    std::vector<QStandardItem*> cells_; // the model's cell of each row item
    ScopedObserver playerListObserver_;
    ScopedObserver selectionObserver_;
    bool applyingSelection_ = false;
};

// The overlay layers of the previewed item's composition and the base layers of its current slide.
class LayerListPane final : public OutlinePane {
public:
    explicit LayerListPane(QWidget* parent = nullptr);
    void compositorDidChange() override;
    LayerListView& list() const { return *list_; }

private:
    explicit LayerListPane(LayerListView* list, QWidget* parent);
    LayerListView* list_;
};

// The slides and cue marks of the composition the preview plays.
class SlideListPane final : public OutlinePane {
public:
    explicit SlideListPane(QWidget* parent = nullptr);
    void compositorDidChange() override;
    SlideListView& list() const { return *list_; }

private:
    explicit SlideListPane(SlideListView* list, QWidget* parent);
    SlideListView* list_;
};

// What the preview plays: the item and its current slide.
class PreviewPane final : public DocumentPane {
public:
    explicit PreviewPane(QWidget* parent = nullptr);
    void compositorDidChange() override;
    QString caption() const;

private:
    void refresh();
    QLabel* caption_;
    ScopedObserver playerDataObserver_;
};

// The player, layer and item inspectors; at most one shows, none when the pane is collapsed.
class InspectorView final : public DocumentPane {
public:
    explicit InspectorView(QWidget* parent = nullptr);
    QWidget* container(InspectorPane pane) const { return containers_[std::size_t(pane)]; }
    bool allPanesHidden() const;

private:
    std::array<QWidget*, 3> containers_{};
};

} // namespace tandrel

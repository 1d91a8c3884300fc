#pragma once
// The five panes of the document window. Each finds its document and compositor through its window
// and refreshes itself when they change; the lists' fuller behaviour (editing, drag and drop, their
// own cells) plugs into these panes.
#include "model/foundation/ScopedObserver.h"
#include "ui/editing/SceneDocumentController.h"
#include "ui/lists/PlayerListServices.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QLabel;

namespace tandrel {

class LayerListView;
class ListOutlineView;
class SlideListView;
class PlayerItem;
class PlayerListView;
class PlaybackPreview;

// A titled list pane around a list's outline view.
class OutlinePane : public DocumentPane {
public:
    OutlinePane(const QString& title, const QString& name, QWidget* parent = nullptr);
    ListOutlineView* outlineView() const { return outline_; }

protected:
    // Puts the list below the title, its view named after the pane. `list`: the widget around the
    // view, when the view does not stand alone.
    void addList(ListOutlineView* view, QWidget* list = nullptr);

private:
    ListOutlineView* outline_ = nullptr;
};

// Groups with their players, edited by the player list; selecting a row makes it the document's
// selected player. The networked-player picker and the player manager window come from the program
// (without them "Add Player…", "Attach Player…" and "Manage Players…" do nothing).
class PlayerListPane final : public OutlinePane, private PlayerListHost {
public:
    explicit PlayerListPane(QWidget* parent = nullptr);
    void sceneDocumentDidChange() override;
    PlayerListView& list() const { return *list_; }
    // Not owned; it must outlive the pane or be cleared first.
    void setNetworkPlayerPicker(NetworkPlayerPicker* picker) { picker_ = picker; }
    // The application's player manager window, made when first asked for.
    void setPlayerManagerWindow(std::function<PlayerManagerWindow*()> window) {
        playerManagerWindow_ = std::move(window);
    }

private:
    // PlayerListHost
    std::shared_ptr<SceneDocument> sceneDocument() const override;
    void showPlayerInspector() override;
    void presentAlert(const Alert& alert) override;
    NetworkPlayerPicker* networkPlayerPicker() override { return picker_; }
    PlayerManagerWindow* playerManagerWindow() override {
        return playerManagerWindow_ ? playerManagerWindow_() : nullptr;
    }

    PlayerListView* list_;
    NetworkPlayerPicker* picker_ = nullptr;
    std::function<PlayerManagerWindow*()> playerManagerWindow_;
};

// The overlay layers of the previewed item's composition and the base layers of its current slide.
class LayerListPane final : public OutlinePane {
public:
    explicit LayerListPane(QWidget* parent = nullptr);
    void compositorDidChange() override;
    LayerListView& list() const { return *list_; }

private:
    LayerListView* list_;
};

// The slides and cue marks of the composition the preview plays.
class SlideListPane final : public OutlinePane {
public:
    explicit SlideListPane(QWidget* parent = nullptr);
    void compositorDidChange() override;
    SlideListView& list() const { return *list_; }

private:
    SlideListView* list_;
};

// What the selected item plays, drawn live, with the item's name and current slide above it.
class PreviewPane final : public DocumentPane {
public:
    explicit PreviewPane(QWidget* parent = nullptr);
    void compositorDidChange() override;
    QString caption() const;
    PlaybackPreview& playback() const { return *playback_; }

private:
    void refresh();
    QLabel* caption_;
    PlaybackPreview* playback_;
    ScopedObserver playerDataObserver_;
    ScopedObserver slideObserver_;
};

// The player, layer and item inspectors, one above the other with a separator between two
// neighbours; at most one shows, none when the pane is collapsed.
class InspectorView final : public DocumentPane {
public:
    explicit InspectorView(QWidget* parent = nullptr);
    QWidget* container(InspectorPane pane) const { return containers_[std::size_t(pane)]; }
    // The separator below `pane` (player or layer).
    QWidget* separator(InspectorPane pane) const { return separators_[std::size_t(pane)]; }
    // A separator shows only while the panes on both sides of it show.
    void updateSeparators();
    bool allPanesHidden() const;
    // The heading of a pane: what it shows now ("Group", "Cue").
    void setTitle(InspectorPane pane, const QString& title);
    QString title(InspectorPane pane) const;

private:
    std::array<QWidget*, 3> containers_{};
    std::array<QLabel*, 3> titles_{};
    std::array<QWidget*, 2> separators_{};
};

} // namespace tandrel

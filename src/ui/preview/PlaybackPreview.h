#pragma once
// The preview of the document window: it shows the window's compositor (a stand-alone manager
// without one) and re-applies the selected player's settings whenever that player's data
// changes or the view chooser moves between the player view and the slide view. A replaced
// compositor is frozen before the next one shows. Main thread only.
#include "engine/playback/Compositor.h"
#include "model/foundation/ScopedObserver.h"
#include "ui/preview/PreviewSettings.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;

namespace tandrel {

class PreviewView;

class PlaybackPreview final : public QWidget {
public:
    explicit PlaybackPreview(QWidget* parent = nullptr);

    void setCompositor(std::shared_ptr<Compositor> compositor);
    // Told after each new compositor (or none) has been attached.
    std::function<void()> compositorDidChange;
    const std::shared_ptr<Compositor>& compositor() const { return compositor_; }
    // What the view shows: the compositor, else the stand-alone manager.
    const std::shared_ptr<PlaybackManager>& manager() const;

    Compositor::View currentView() const { return currentView_; }
    // The view chooser's index: 1 is the slide view, any other the player view.
    void selectView(int index);
    // The settings last applied.
    const PreviewSettings& settings() const { return settings_; }
    PreviewView& view() const { return *view_; }

private:
    void updatePlaybackSettings();

    QComboBox* viewChooser_;
    PreviewView* view_;
    std::shared_ptr<Compositor> compositor_;
    std::shared_ptr<PlaybackManager> standAlone_;
    Compositor::View currentView_ = Compositor::View::player;
    PreviewSettings settings_;
    ScopedObserver playerDataObserver_;
};

} // namespace tandrel

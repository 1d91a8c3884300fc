/*
 * Puts a view chooser above a PreviewView and decides which manager that view pulls. setCompositor
 * swaps the manager and the player observer. Every path, whether a new compositor, a player data
 * change or a view change, ends in updatePlaybackSettings, which feeds PreviewSettings::compute
 * and pushes its result into the manager and the view.
 */
#include "ui/preview/PlaybackPreview.h"

#include "media/MediaContainer.h"
#include "media/MediaContainerResolver.h"
#include "model/Composition.h"
#include "model/PlayerItem.h"
#include "ui/preview/PreviewView.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace tandrel {

PlaybackPreview::PlaybackPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("playbackPreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    viewChooser_ = new QComboBox(this);
    viewChooser_->setObjectName(QStringLiteral("previewViewChooser"));
    viewChooser_->addItems({tr("Player"), tr("Slide")});
    layout->addWidget(viewChooser_, 0, Qt::AlignHCenter);
    view_ = new PreviewView(this);
    view_->setMinimumHeight(120);
    layout->addWidget(view_, 1);
    connect(viewChooser_, &QComboBox::activated, this, [this](int index) { selectView(index); });
    // Runs last so the view already exists, since manager() reads it; the preview starts with a
    // stand-alone manager.
    setCompositor(nullptr);
}

const std::shared_ptr<PlaybackManager>& PlaybackPreview::manager() const {
    return view_->manager();
}

void PlaybackPreview::setCompositor(std::shared_ptr<Compositor> compositor) {
    // The replaced one stops advancing.
    if (auto old = manager(); old && old != compositor) {
        old->setFrozen(true);
        old->updatePlayingState();
    }
    // Dropped first so the old player's changes stop re-applying settings.
    playerDataObserver_ = {};
    compositor_ = std::move(compositor);
    if (compositor_) {
        standAlone_.reset();
        view_->setManager(compositor_);
    } else {
        // An empty composition, so the view still has a manager to pull.
        standAlone_ = PlaybackManager::make(
            Composition::make(std::make_shared<MediaContainerResolver>(MediaContainer::shared()), {},
                              CompositionState{}),
            0);
        view_->setManager(standAlone_);
    }
    if (compositor_ && compositor_->player())
        playerDataObserver_ =
            ScopedObserver(std::string(PlayerItem::dataDidChangeNotification), compositor_->player(),
                           [this](const Notification&) { updatePlaybackSettings(); });
    updatePlaybackSettings();
    if (compositorDidChange)
        compositorDidChange();
}

void PlaybackPreview::selectView(int index) {
    currentView_ = index == 1 ? Compositor::View::slide : Compositor::View::player;
    // The chooser is set from currentView_, so a call from code moves it as well.
    viewChooser_->setCurrentIndex(int(currentView_));
    updatePlaybackSettings();
}

void PlaybackPreview::updatePlaybackSettings() {
    const auto& manager = this->manager();
    PreviewInputs inputs{.hasCompositor = bool(compositor_), .view = currentView_};
    if (compositor_) {
        if (const auto& player = compositor_->player())
            inputs.player = PreviewPlayerFacts::of(*player);
        inputs.canvasAspect = compositor_->canvasAspect(currentView_ == Compositor::View::slide);
    }
    settings_ = PreviewSettings::compute(inputs);
    manager->setFrozen(settings_.frozen);
    manager->updatePlayingState();
    // The manager silences the id and blank tracks itself.
    manager->setMute(settings_.mute);
    // The view's ratio is set even when there is none, so it goes back to filling the pane; the
    // manager's forced ratio is set only when there is one.
    view_->setAspectRatio(settings_.aspectRatio);
    if (settings_.aspectRatio)
        manager->setForcedAspectRatio(settings_.aspectRatio);
    manager->setPlayerInfo(settings_.playerInfo);
}

} // namespace tandrel

/*
 * Builds the transport widgets and wires each one to a TransportController, which holds the
 * behaviour; the bar itself only turns the controller's TransportState into widget states. Model
 * hooks (compositor, player, player data, layers) hand the controller its inputs and then refresh,
 * while widget signals call controller actions and re-read the state. apply has two depths. The
 * scrubber-only pass updates the scrubber and the two times, and runs on every display-link frame,
 * after a scrub, after a frame step and on any defaults change. The full pass adds buttons, names,
 * pop-ups and editors. The bar joins the window's display link only while it is shown.
 */
#include "ui/transport/TransportBar.h"

#include "engine/playback/Compositor.h"
#include "engine/qt/WindowDisplayLink.h"
#include "model/Layer.h"
#include "model/PlayerItem.h"
#include "model/foundation/UserDefaults.h"
#include "ui/controls/ControlRole.h"
#include "ui/controls/QtText.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/SmallControls.h"
#include "ui/controls/SymbolIcons.h"
#include "ui/controls/TaggedPopUpButton.h"
#include "ui/controls/TimeLabel.h"
#include "ui/controls/TrackSlider.h"
#include "ui/controls/ValueEditor.h"
#include "ui/editing/PlaybackCompositor.h"
#include "ui/transport/TransportSources.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QWindow>

namespace tandrel {
namespace {

// The tint of the direction buttons while the player holds its picture.
const QColor holdingTint(48, 176, 199);

// Length of the fade that setShown runs when a control is enabled or disabled.
constexpr int fadeMilliseconds = 200;

// Tags are the LayerEnding raw values, so applyAtEnd can turn a chosen tag straight back into the
// setting; apply hides the next-slide item for layers outside a slide.
const PopUpMenu atEndMenu{{int(LayerEnding::loop), "Loop"},
                          {int(LayerEnding::showLastFrame), "Show Last Frame"},
                          {int(LayerEnding::showBlank), "Show Blank"},
                          {int(LayerEnding::goNextSlide), "Go to Next Slide"}};

// The rewind and keep-running items show which way the first layer plays.
PopUpMenu whenHiddenMenu(const TransportState& state) {
    // Built once at construction and again by apply when the first layer's direction flips; the
    // pause item has no symbol.
    return {{int(LayerHiding::rewind), "Rewind", state.atEndRewindSymbol},
            {int(LayerHiding::pause), "Pause"},
            {int(LayerHiding::keepRunning), "Keep Running", state.atEndKeepRunningSymbol}};
}

} // namespace

// Every control is created in the initializer list as a child of the bar; the body then sets
// ranges, layout, opacity effects and connections, and finally calls viewDidLoad.
TransportBar::TransportBar(QWidget* parent)
    : FollowingPane(parent), controller_(UserDefaults::standard()),
      playerLabel_(withRole(new ElidingLabel(this), QStringLiteral("playerLabel"))),
      layerLabel_(withRole(new ElidingLabel(this), QStringLiteral("layerLabel"))),
      rewind_(makeButton("rewindButton", "backward.end.fill", tr("Rewind"))),
      playBackward_(makeButton("playBackwardButton", "arrowtriangle.backward.fill", tr("Play Backward"))),
      pause_(makeButton("pauseButton", "pause.fill", tr("Pause"))),
      play_(makeButton("playButton", "play.fill", tr("Play"))),
      previousFrame_(makeButton("previousFrameButton", "backward.frame.fill", tr("Previous Frame"))),
      nextFrame_(makeButton("nextFrameButton", "forward.frame.fill", tr("Next Frame"))),
      currentTime_(withRole(new TimeLabel(this), QStringLiteral("currentTimeLabel"))),
      scrubber_(withRole(new TrackSlider(this), QStringLiteral("scrubber"))),
      totalTime_(withRole(new TimeLabel(this), QStringLiteral("totalTimeLabel"))),
      atEnd_(withRole(new TaggedPopUpButton(this), QStringLiteral("atEndPopup"))),
      whenHidden_(withRole(new TaggedPopUpButton(this), QStringLiteral("whenHiddenPopup"))),
      speed_(new ValueEditor(tr("Speed"), QStringLiteral("speedEditor"), this)),
      volume_(new ValueEditor(tr("Volume"), QStringLiteral("volumeEditor"), this)),
      inOut_(withRole(new SegmentedControl({tr("In"), tr("Out")}, this),
                      QStringLiteral("inOutSegmentedControl"))) {
    withRole(this, QStringLiteral("transportBar"));
    atEnd_->setMenu(atEndMenu);
    whenHidden_->setMenu(whenHiddenMenu(controller_.state()));
    atEnd_->setToolTip(tr("At End"));
    whenHidden_->setToolTip(tr("When Hidden"));
    speed_->setMinimumValue(TransportController::minimumSpeed);
    speed_->setMaximumValue(TransportController::maximumSpeed);
    speed_->setDefaultValue(1);
    speed_->setStepValue(0.05);
    speed_->setTransferFunction(TransferFunction::exp2());
    volume_->setMinimumValue(0);
    volume_->setMaximumValue(1);
    volume_->setDefaultValue(1);
    volume_->setStepValue(0.05);
    // Segment 0 is the in point and segment 1 the out point, matching changeInOut.
    for (int segment = 0; segment < inOut_->count(); ++segment)
        inOut_->segment(segment)->setObjectName(segment == 0 ? QStringLiteral("inPointSegment")
                                                             : QStringLiteral("outPointSegment"));
    totalTime_->setCursor(Qt::PointingHandCursor);
    // The filter turns a left click on the total time into the remaining-time toggle; see
    // eventFilter.
    totalTime_->installEventFilter(this);
    layerLabel_->setForegroundRole(QPalette::PlaceholderText);

    auto* names = new QHBoxLayout;
    names->addWidget(playerLabel_);
    names->addStretch(1);
    names->addWidget(layerLabel_);
    auto* transport = new QHBoxLayout;
    for (QWidget* widget :
         {static_cast<QWidget*>(rewind_), static_cast<QWidget*>(playBackward_), static_cast<QWidget*>(pause_),
          static_cast<QWidget*>(play_), static_cast<QWidget*>(previousFrame_),
          static_cast<QWidget*>(nextFrame_), static_cast<QWidget*>(currentTime_)})
        transport->addWidget(widget);
    transport->addWidget(scrubber_, 1);
    transport->addWidget(totalTime_);
    auto* settings = new QHBoxLayout;
    settings->addWidget(inOut_);
    settings->addWidget(atEnd_);
    settings->addWidget(whenHidden_);
    settings->addStretch(1);
    auto* editors = new QHBoxLayout;
    editors->addWidget(speed_, 1);
    editors->addWidget(volume_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    layout->addLayout(names);
    layout->addLayout(transport);
    layout->addLayout(settings);
    layout->addLayout(editors);

    // These are the controls that apply fades out while the first layer's media has no time. Each
    // gets its own opacity effect because setShown casts graphicsEffect() to
    // QGraphicsOpacityEffect without checking, and volume_ needs one for the same reason.
    playbackControls_ = {scrubber_,      play_,  pause_,      playBackward_, rewind_, nextFrame_,
                         previousFrame_, atEnd_, whenHidden_, speed_,        inOut_};
    for (QWidget* control : playbackControls_)
        control->setGraphicsEffect(new QGraphicsOpacityEffect(control));
    volume_->setGraphicsEffect(new QGraphicsOpacityEffect(volume_));

    connect(rewind_, &QToolButton::clicked, this, [this] { controller_.rewind(); });
    // These actions are connected before the refresh handlers below, and Qt calls slots in
    // connection order, so the new direction is already written when refresh reads it and
    // overrides the checked state the click toggled.
    connect(play_, &QToolButton::clicked, this,
            [this] { controller_.setPlayDirection(LayerPlaybackDirection::forward); });
    connect(pause_, &QToolButton::clicked, this,
            [this] { controller_.setPlayDirection(LayerPlaybackDirection::paused); });
    connect(playBackward_, &QToolButton::clicked, this,
            [this] { controller_.setPlayDirection(LayerPlaybackDirection::backward); });
    // The buttons show the layers' direction, not their own clicks.
    for (QToolButton* button : {play_, pause_, playBackward_})
        connect(button, &QToolButton::clicked, this, [this] { refresh(); });
    connect(previousFrame_, &QToolButton::clicked, this, [this] { controller_.stepFrame(-1); });
    connect(nextFrame_, &QToolButton::clicked, this, [this] { controller_.stepFrame(1); });
    connect(scrubber_, &TrackSlider::trackingStarted, this, [this] { controller_.beginScrubbing(); });
    connect(scrubber_, &TrackSlider::trackingStopped, this, [this] { controller_.endScrubbing(); });
    // A dragged value seeks every selected layer, then only the scrubber pass runs; while the
    // scrub lasts, apply leaves the slider alone and only the times follow.
    connect(scrubber_, &ScrollableSlider::valueSent, this, [this](double seconds) {
        controller_.seek(seconds);
        apply(controller_.state(), true);
    });
    connect(atEnd_, &TaggedPopUpButton::tagChosen, this, [this](int tag) { controller_.applyAtEnd(tag); });
    connect(whenHidden_, &TaggedPopUpButton::tagChosen, this,
            [this](int tag) { controller_.applyWhenHidden(tag); });
    connect(speed_, &ValueEditor::valueEdited, this, [this](double value) { controller_.applySpeed(value); });
    connect(volume_, &ValueEditor::valueEdited, this,
            [this](double value) { controller_.applyVolume(value); });
    // After refresh, the segments' checked states come from the layer's trims, not from the click.
    connect(inOut_, &SegmentedControl::segmentClicked, this, [this](int segment) {
        controller_.changeInOut(segment);
        refresh();
    });
    // A frame step may complete later; its completion reports here so that the scrubber and times
    // catch up.
    controller_.timeDidChange = [this] { apply(controller_.state(), true); };
    // Any defaults change re-applies the times, including the remaining-time flag written by
    // toggleRemainingTime.
    defaultsObserver_ = UserDefaults::standard().observeChanges([this] { apply(controller_.state(), true); });
    viewDidLoad();
}

TransportBar::~TransportBar() {
    // Leaves the display link before the members go, so that no frame callback reaches a bar being
    // torn down.
    setDisplayLink(nullptr);
}

QToolButton* TransportBar::makeButton(const char* role, std::string_view symbol, const QString& tip) {
    auto* button = withRole(new QToolButton(this), QString::fromLatin1(role));
    button->setIcon(symbolIcon(symbol));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

void TransportBar::compositorDidChange() {
    auto* window = sceneDocumentController(*this);
    // Only a PlaybackCompositor provides media. With any other compositor, or with no document
    // controller, the media is none, the state has no source and the playback controls fade out.
    auto* playback = window ? dynamic_cast<PlaybackCompositor*>(window->compositor().get()) : nullptr;
    controller_.setMedia(playback ? std::make_shared<PreviewTransportMedia>(playback->manager()) : nullptr);
    FollowingPane::compositorDidChange();
}

void TransportBar::udpateForPlayerState() {
    refresh();
}

void TransportBar::udpateForPlayerData() {
    // The adaptor is replaced only when another player is selected, so data changes of the same
    // player keep the controller's player object.
    if (player() != transportPlayer_) {
        transportPlayer_ = player();
        controller_.setPlayer(transportPlayer_ ? std::make_shared<PlayerItemTransport>(transportPlayer_)
                                               : nullptr);
    }
    refresh();
}

void TransportBar::udpateForLayerData() {
    controller_.setLayers(layers());
    refresh();
}

void TransportBar::refresh() {
    apply(controller_.state(), false);
}

void TransportBar::refreshScrubber() {
    apply(controller_.state(), true);
}

void TransportBar::apply(const TransportState& state, bool scrubberOnly) {
    // While a scrub is in progress, the slider's range and value and the controls' shown states
    // are left alone so that the knob is not pulled back under the drag. The time labels still
    // update.
    if (!controller_.isScrubbing()) {
        scrubber_->setDoubleRange(0, state.scrubberMaximum);
        scrubber_->setDoubleValue(state.scrubberValue);
        // Without a source the visible range keeps its last values.
        if (state.hasSource)
            scrubber_->setVisibleRange(state.visibleMinimum, state.visibleMaximum);
        // This also runs in the per-frame scrubber pass; setShown returns early when nothing
        // changes, so no fade restarts each frame.
        for (QWidget* control : playbackControls_)
            setShown(control, state.hasSource);
        setShown(volume_, state.volumeEnabled);
    }
    currentTime_->setTime(state.currentTime);
    totalTime_->setTime(state.totalTime);
    if (scrubberOnly)
        return;

    // The checked states come from the layers' common direction, so layers with mixed directions
    // leave all three buttons unchecked.
    play_->setCheckable(true);
    pause_->setCheckable(true);
    playBackward_->setCheckable(true);
    play_->setChecked(state.playOn);
    pause_->setChecked(state.pauseOn);
    playBackward_->setChecked(state.playBackwardOn);
    // Icons are rebuilt only when the hold state changes; while the player holds, all three
    // direction buttons take the tint.
    if (state.playerHolds != playerHolds_) {
        playerHolds_ = state.playerHolds;
        const QColor tint = playerHolds_ ? holdingTint : QColor();
        play_->setIcon(symbolIcon("play.fill", tint));
        pause_->setIcon(symbolIcon("pause.fill", tint));
        playBackward_->setIcon(symbolIcon("arrowtriangle.backward.fill", tint));
    }
    if (state.rewindSymbol != rewindSymbol_) {
        rewindSymbol_ = state.rewindSymbol;
        rewind_->setIcon(symbolIcon(rewindSymbol_));
    }
    // Only the rewind symbol is compared, but the keep-running symbol comes from the same
    // direction, so the two always flip together and both items are updated in place.
    if (state.atEndRewindSymbol != atEndRewindSymbol_) {
        atEndRewindSymbol_ = state.atEndRewindSymbol;
        for (const auto& item : whenHiddenMenu(state))
            whenHidden_->updateItem(item);
    }
    playerLabel_->setText(qt(state.playerName));
    layerLabel_->setText(qt(state.layerName));

    speed_->setDoubleValue(state.speed);
    volume_->setDoubleValue(state.volume);
    atEnd_->setItemHidden(int(LayerEnding::goNextSlide), !state.goNextSlideShown);
    atEnd_->selectItemWithTag(state.atEndTag);
    whenHidden_->selectItemWithTag(state.whenHiddenTag);
    whenHidden_->setHidden(!state.whenHiddenShown);
    inOut_->segment(0)->setChecked(state.inPointSet);
    inOut_->segment(1)->setChecked(state.outPointSet);
}

void TransportBar::setShown(QWidget* control, bool shown) {
    // The enabled state stands for shown, so a request that changes nothing returns before it
    // starts a fade.
    if (control->isEnabled() == shown)
        return;
    control->setEnabled(shown);
    auto* effect = static_cast<QGraphicsOpacityEffect*>(control->graphicsEffect());
    // The effect owns the animation, which deletes itself when it stops. A disabled control fades
    // to transparent but keeps its place in the layout.
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(fadeMilliseconds);
    fade->setEndValue(shown ? 1.0 : 0.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

bool TransportBar::eventFilter(QObject* watched, QEvent* event) {
    // A left-button release on the total time toggles the remaining time and is consumed; the
    // defaults observer then redraws the times.
    if (watched == totalTime_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        controller_.toggleRemainingTime();
        return true;
    }
    return FollowingPane::eventFilter(watched, event);
}

void TransportBar::showEvent(QShowEvent* event) {
    FollowingPane::showEvent(event);
    // The native window may not exist yet; the bar then joins no display link.
    QWindow* handle = window()->windowHandle();
    setDisplayLink(handle ? &windowDisplayLink(*handle) : nullptr);
    refresh();
}

void TransportBar::hideEvent(QHideEvent* event) {
    // No per-frame refresh runs while the bar is hidden.
    setDisplayLink(nullptr);
    FollowingPane::hideEvent(event);
}

void TransportBar::setDisplayLink(DisplayLink* link) {
    displayLink_.moveTo(link);
}

void TransportBar::displayLinkDidRefresh(DisplayLink&) {
    refreshScrubber();
}

void installTransportBar(QWidget& previewPane) {
    // Only a preview pane with a box layout gets the bar, appended after the layout's existing
    // items; otherwise nothing is added.
    if (auto* layout = qobject_cast<QBoxLayout*>(previewPane.layout()))
        layout->addWidget(new TransportBar(&previewPane));
}

} // namespace tandrel

#pragma once
// The strip under the preview: play, pause, play backward, rewind and frame steps, the scrubber
// with the current and total times (a click on the total shows the time left), the shown player's
// and layer's names, and the first selected layer's playback settings (at its end, while hidden,
// speed, volume, in and out points). It follows the document's selected player, the compositor's
// selected layers and the preview's media, and refreshes the scrubber on every frame of the window's display
// link.
#include "engine/DisplayLink.h"
#include "model/foundation/ScopedObserver.h"
#include "ui/editing/FollowingPane.h"
#include "ui/editing/LayerRelatedViewController.h"
#include "ui/transport/TransportController.h"

#include <QPointer>

#include <memory>
#include <vector>

class QLabel;
class QToolButton;

namespace tandrel {

class PlayerItem;
class SegmentedControl;
class TaggedPopUpButton;
class TimeLabel;
class TrackSlider;
class ValueEditor;
class TransportBar final : public FollowingPane<LayerRelatedViewController>,
                           private DisplayLinkVSyncObserver {
public:
    explicit TransportBar(QWidget* parent = nullptr);
    ~TransportBar() override;

    void compositorDidChange() override;

    TransportController& controller() { return controller_; }
    // Applies the whole state; the scrubber part only while no scrub is in progress.
    void refresh();
    void refreshScrubber();

    TrackSlider* scrubber() const { return scrubber_; }
    TimeLabel* totalTimeLabel() const { return totalTime_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void udpateForPlayerState() override;
    void udpateForPlayerData() override;
    void udpateForLayerData() override;
    void displayLinkDidRefresh(DisplayLink& link) override;
    void setDisplayLink(DisplayLink* link);
    void apply(const TransportState& state, bool scrubberOnly);
    void setShown(QWidget* control, bool shown);
    QToolButton* makeButton(const char* role, std::string_view symbol, const QString& tip);

    TransportController controller_;
    std::shared_ptr<PlayerItem> transportPlayer_;
    ScopedObserver defaultsObserver_;
    DisplayLinkSubscription displayLink_{*this};

    QLabel* playerLabel_;
    QLabel* layerLabel_;
    QToolButton* rewind_;
    QToolButton* playBackward_;
    QToolButton* pause_;
    QToolButton* play_;
    QToolButton* previousFrame_;
    QToolButton* nextFrame_;
    TimeLabel* currentTime_;
    TrackSlider* scrubber_;
    TimeLabel* totalTime_;
    TaggedPopUpButton* atEnd_;
    TaggedPopUpButton* whenHidden_;
    ValueEditor* speed_;
    ValueEditor* volume_;
    SegmentedControl* inOut_;
    // The controls that the bar enables and fades in only while the layer's media has a time.
    std::vector<QWidget*> playbackControls_;
    std::string rewindSymbol_;
    std::string atEndRewindSymbol_;
    bool playerHolds_ = false;
};

// Puts the transport bar under the preview of the document window's preview pane.
void installTransportBar(QWidget& previewPane);

} // namespace tandrel

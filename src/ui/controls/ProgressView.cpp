/*
 * The bar owns a tracker that holds the progress and its observation, and the tracker reaches the
 * bar only through a QPointer. A tracker kept alive by a pending update after the bar is gone
 * therefore changes nothing. Each observed change posts an update to the main queue, which maps
 * the state onto the 0..1000 range or the busy range.
 */
#include "ui/controls/ProgressView.h"

#include "model/foundation/MainQueue.h"

#include <QPointer>

#include <cmath>

namespace tandrel {

namespace {
constexpr int steps = 1000;
} // namespace

// Holds the progress strongly and the bar weakly; follows the progress while it has it.
class ProgressView::Tracker final : public std::enable_shared_from_this<Tracker> {
public:
    explicit Tracker(ProgressView* view) : view_(view) {}

    void setProgress(std::shared_ptr<Progress> progress) {
        if (progress != progress_) {
            observation_ = {};
            progress_ = std::move(progress);
            if (progress_) {
                std::weak_ptr<Tracker> weak = weak_from_this();
                const Progress* observed = progress_.get();
                observation_ = progress_->observe([weak, observed] {
                    auto tracker = weak.lock();
                    // A change that arrives after the tracker has moved to another progress, or
                    // after it is destroyed, is dropped; the raw pointer is compared so the
                    // callback does not own the progress.
                    if (!tracker || tracker->progress_.get() != observed)
                        return;
                    mainQueue().post([tracker] { tracker->update(); });
                });
            }
        }
        // Runs even when the progress is unchanged, so the bar catches up at once.
        update();
    }

    void update() {
        if (!view_)
            return;
        if (!progress_) {
            view_->setRange(0, steps);
            view_->setValue(0);
            return;
        }
        Progress::State state = progress_->state();
        if (!state.indeterminate) {
            view_->setRange(0, steps);
            // E.g. a fraction of 0.4567 becomes position 457 of 1000.
            view_->setValue(static_cast<int>(std::lround(state.fractionCompleted * steps)));
        } else if (state.finished) {
            view_->setRange(0, steps);
            view_->setValue(steps);
        } else {
            view_->setRange(0, 0); // the busy animation
        }
    }

private:
    QPointer<ProgressView> view_;
    std::shared_ptr<Progress> progress_;
    Progress::Observation observation_;
};

ProgressView::ProgressView(QWidget* parent) : QProgressBar(parent) {
    setRange(0, steps);
    setValue(0);
    setTextVisible(false);
}

ProgressView::~ProgressView() = default;

void ProgressView::setProgress(std::shared_ptr<Progress> progress) {
    // No tracker is made until there is a progress to follow.
    if (!tracker_ && !progress)
        return;
    if (!tracker_)
        tracker_ = std::make_shared<Tracker>(this);
    tracker_->setProgress(std::move(progress));
}

} // namespace tandrel

// The progress view follows its progress through the main queue: a quarter fills a quarter, an
// unmeasured progress animates until it finishes, the same progress set twice is observed once, no
// progress empties the bar and ends the observation, and a bar that has gone is left alone.
#include "support/ManualMainQueue.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/controls/ProgressView.h"

#include <gtest/gtest.h>

#include <thread>

namespace tandrel {
namespace {

class ProgressViewTest : public WidgetTestCase {
protected:
    FakeMainThread main;
    std::shared_ptr<Progress> progress = std::make_shared<Progress>();
};

TEST_F(ProgressViewTest, FollowsTheProgressOnTheMainQueue) {
    ProgressView view;
    view.setRange(5, 9); // whatever the layout gave it
    view.setProgress(progress);
    std::thread([this] { progress->setFractionCompleted(0.25); }).join();
    EXPECT_EQ(view.value(), 0);
    main.queue.drain();
    EXPECT_DOUBLE_EQ(double(view.value() - view.minimum()) / (view.maximum() - view.minimum()), 0.25);

    progress->setIndeterminate(true);
    main.queue.drain();
    EXPECT_TRUE(view.isAnimating());
    progress->finish();
    main.queue.drain();
    EXPECT_FALSE(view.isAnimating());
}

TEST_F(ProgressViewTest, SameProgressTwiceIsObservedOnceAndNoneEndsIt) {
    ProgressView view;
    view.setProgress(progress);
    view.setProgress(progress);
    main.queue.drain();
    progress->setFractionCompleted(0.5);
    EXPECT_EQ(main.queue.pendingTaskCount(), 1u);
    main.queue.drain();

    progress->setIndeterminate(true);
    main.queue.drain();
    view.setProgress(nullptr);
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.value(), 0);
    progress->setFractionCompleted(0.9);
    EXPECT_EQ(main.queue.pendingTaskCount(), 0u);
}

TEST_F(ProgressViewTest, ABarThatHasGoneIsLeftAlone) {
    auto view = std::make_unique<ProgressView>();
    view->setProgress(progress);
    progress->setFractionCompleted(0.3);
    view.reset();
    EXPECT_NO_FATAL_FAILURE(main.queue.drain());
    progress->setFractionCompleted(0.6);
    EXPECT_EQ(main.queue.pendingTaskCount(), 0u);
}

TEST(Progress, FractionsAreClampedAndFinishingFills) {
    Progress progress;
    progress.setFractionCompleted(1.5);
    EXPECT_EQ(progress.state().fractionCompleted, 1.0);
    progress.setFractionCompleted(std::nan(""));
    EXPECT_EQ(progress.state().fractionCompleted, 0.0);
    progress.setFractionCompleted(0.4);
    progress.finish();
    EXPECT_TRUE(progress.state().finished);
    EXPECT_EQ(progress.state().fractionCompleted, 1.0);
}

} // namespace
} // namespace tandrel

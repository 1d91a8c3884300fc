// The document's media store tells the media server when it comes to stand over another
// container, so the server always sends the files of the package the document has now.
#include "document/SceneMediaStore.h"
#include "model/foundation/ScopedObserver.h"
#include "support/StagingAreaFixture.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

class SceneMediaStoreTest : public StagingAreaFixture {};

TEST_F(SceneMediaStoreTest, AnnouncesEachNewContainerToTheServer) {
    auto first = MediaContainer::make(MediaContainer::CachePolicy::temporary);
    auto store = std::make_shared<SceneMediaStore>(first);
    const MediaContainerSource* source = store.get(); // what the server watches
    int announcements = 0;
    ScopedObserver observer(std::string(MediaContainerSource::containerDidChangeNotification), source,
                            [&](const Notification&) { ++announcements; });

    store->setContainer(first);
    EXPECT_EQ(announcements, 0); // the same container: nothing to follow

    auto second = MediaContainer::make(MediaContainer::CachePolicy::temporary);
    store->setContainer(second);
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(source->container(), second);
}

} // namespace
} // namespace tandrel

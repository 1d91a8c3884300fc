// The shared media server is made by the installed factory on first use only; asking whether one
// runs never makes one.
#include "model/MediaServerInfo.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

class CountedMediaServer final : public MediaServerInfo {
public:
    std::string baseURL() const override { return "http://studio.local:48184/"; }
    void setMediaContainer(std::shared_ptr<MediaResolver>) override {}
};

TEST(SharedMediaServer, AskingForTheRunningServerNeverStartsOne) {
    int made = 0;
    setMediaServerFactory([&made] {
        ++made;
        return std::make_shared<CountedMediaServer>();
    });
    EXPECT_FALSE(existingSharedMediaServer());
    EXPECT_EQ(made, 0);
    auto server = sharedMediaServer();
    EXPECT_EQ(existingSharedMediaServer(), server);
    EXPECT_EQ(made, 1);
    setMediaServerFactory({});
    resetSharedMediaServer();
}

} // namespace
} // namespace tandrel

// Players' sound goes to the default audio output where there is one, in the format it pulls;
// without one it is consumed silently on the host clock.
#include "GuiApplication.h"
#include "engine/av/NullAudioSink.h"
#include "engine/qt/DeviceAudioSink.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QMediaDevices>

namespace tandrel {
namespace {

TEST(DeviceAudioSinkTest, DefaultOutputOrNullSinkIn48kHzStereo) {
    ensureGuiApplication();
    std::unique_ptr<av::AudioSink> sink = makeDeviceAudioSink();
    ASSERT_TRUE(sink);
    EXPECT_EQ(sink->format().sampleRate, 48000);
    EXPECT_EQ(sink->format().channels, 2);
    EXPECT_EQ(dynamic_cast<av::NullAudioSink*>(sink.get()) != nullptr,
              QMediaDevices::defaultAudioOutput().isNull());
}

} // namespace
} // namespace tandrel

#pragma once
// Players' sound on the machine's default audio output through Qt Multimedia: 32-bit float
// samples pulled from the player as the device asks for them (on the main thread). A machine
// without an output gets a NullAudioSink, which keeps the same timing. The application installs
// makeDeviceAudioSink with av::setAudioSinkFactory.

#include "engine/av/AudioSink.h"

namespace tandrel {

std::unique_ptr<av::AudioSink> makeDeviceAudioSink();

} // namespace tandrel

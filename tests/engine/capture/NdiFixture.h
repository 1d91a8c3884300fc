/*
 * Routes NDI to an in-process network with one sender on stream "CAM", and routes every audio sink
 * the code under test creates to a null sink whose listener keeps the largest absolute sample
 * heard in loudestHeard. The constructor installs both hooks and the destructor removes them in
 * reverse order, so later tests find neither. send hands the sender a frame and returns its buffer
 * so tests can compare addresses, and source builds a FrameSourceNDI on "CAM" whose reconnect
 * interval the test chooses.
 */
#pragma once
// An in-process NDI network with one sender, frame sources on it, and the sound the sources play
// collected from null sinks.

#include "engine/av/NullAudioSink.h"
#include "engine/capture/FrameSourceNDI.h"
#include "engine/capture/InProcessNdi.h"
#include "support/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace tandrel::test {

class NdiTest : public ::testing::Test {
protected:
    NdiTest() {
        av::setAudioSinkFactory([this] {
            auto sink = std::make_unique<av::NullAudioSink>();
            sink->listener = [this](const float* samples, std::size_t frames) {
                // Samples are read as two interleaved channels, so a call with n frames scans 2n
                // floats.
                for (std::size_t i = 0; i < frames * 2; ++i)
                    loudestHeard = std::max(loudestHeard, std::abs(samples[i]));
            };
            return sink;
        });
        ndi::setBackend(&network);
    }
    ~NdiTest() override {
        ndi::setBackend(nullptr);
        av::setAudioSinkFactory({});
    }

    // A 4 × 2 frame.
    std::shared_ptr<const std::vector<std::uint8_t>>
    send(std::int64_t timeCode, std::uint32_t fourCC = ndi::fourCCBGRA, int width = 4, int height = 2) {
        // The buffer is always 4 × 2 × 4 = 32 bytes, whatever width and height claim; a 100 × 100
        // frame therefore describes far more bytes than it carries.
        auto pixels = std::make_shared<const std::vector<std::uint8_t>>(4 * 2 * 4, 0x80);
        sender->sendVideo(width, height, fourCC, width * 4, pixels, timeCode);
        return pixels;
    }

    // std::nullopt means no reconnect interval; the lambda captures the value, so the source
    // always reads the one given here.
    std::shared_ptr<FrameSourceNDI> source(std::optional<double> interval = std::nullopt) {
        return std::make_shared<FrameSourceNDI>(
            FrameSourceNDI::Params{.stream = "CAM"},
            FrameSourceNDI::Environment{.receiverName = "Tandrel: studio",
                                        .reconnectInterval = [interval] { return interval; },
                                        .backend = &network});
    }

    FakeMainThread main;
    ndi::InProcessNdi network;
    // Declared after network, so the sender is added to an already built network.
    std::shared_ptr<ndi::InProcessSender> sender = network.addSender("CAM");
    float loudestHeard = 0;
};

} // namespace tandrel::test

/*
 * Test doubles for the transport ports. RecordingTransportPlayer turns each setPlaying, seekSlide
 * and seekLayer call into a text entry in moves, so a test compares calls as strings such as the
 * one slideSeek builds. FakeTransportMedia answers timings from a map keyed by layer identifier,
 * and records steps and preview seeks for the test to read.
 */
#pragma once
// A player that records the moves it is sent and a preview whose media time the test sets.
#include "ui/transport/TransportPorts.h"

#include "model/Layer.h"

#include <map>
#include <string>
#include <vector>

namespace tandrel {

class RecordingTransportPlayer final : public TransportPlayer {
public:
    std::string name() const override { return "Stage"; }
    bool isPlaying() const override { return playing; }
    void setPlaying(bool value) override {
        playing = value;
        moves.push_back(value ? "play" : "pause");
    }
    void seekSlide(double seconds) override { moves.push_back("slide " + std::to_string(seconds)); }
    void seekLayer(const std::string& layer, double seconds) override {
        moves.push_back("layer " + layer + " " + std::to_string(seconds));
    }

    // isPlaying reports true until a test or setPlaying changes it.
    bool playing = true;
    std::vector<std::string> moves;
};

// "slide 12.500000", as the recording player writes it.
inline std::string slideSeek(double seconds) {
    return "slide " + std::to_string(seconds);
}

class FakeTransportMedia final : public TransportMedia {
public:
    std::optional<MediaTiming> timing(const Layer& layer) const override {
        auto found = timings.find(layer.identifier());
        // A layer with no entry in timings has no timing.
        return found == timings.end() ? std::nullopt : std::optional(found->second);
    }
    void step(const Layer& layer, long count, std::function<void(double)> completion) override {
        steps.push_back(count);
        // Only the latest completion is kept. A test calls it, passing a double, to finish the
        // step.
        stepCompletion = std::move(completion);
        (void)layer;
    }
    void seekCurrentSlide(double seconds) override { previewSeeks.push_back(seconds); }
    std::optional<bool> isFrozen() const override { return frozen; }
    void setFrozen(bool value) override { frozen = value; }

    std::map<std::string, MediaTiming> timings;
    std::vector<long> steps;
    std::function<void(double)> stepCompletion;
    std::vector<double> previewSeeks;
    // Starts known and false rather than unknown.
    std::optional<bool> frozen = false;
};

} // namespace tandrel

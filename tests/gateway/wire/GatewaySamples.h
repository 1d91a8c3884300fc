#pragma once
// Gateway payloads shaped like a controller's pushes, shared by the gateway tests and benchmark.
#include "gateway/wire/GTandrelMessage.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tandrel::samples {

// One screen playing a composition of `slideCount` slides of three media layers each, with
// overlays, colour settings and per-layer positions, as a "state-update" carries it.
GScreenState screenState(std::size_t slideCount);
// The largest show a controller is expected to push: `slideCount` slides of `layersPerSlide` layers
// with every field of each layer and of the screen set, a cue mark every tenth slide, four overlays.
GScreenState everyFieldShow(std::size_t slideCount, std::size_t layersPerSlide);
// Two screens of one node, keyed "A1" and "A2".
ScreenStates stateUpdate(std::size_t slideCount);
// The "set-state" a controller broadcasts: one group per state, naming screens of two nodes.
std::vector<GMultiScreenState> setState(std::size_t slideCount);
// The JSON text of a "state-update" naming `others` screens the receiver does not have ("Screen 0",
// "Screen 1", ...: slide 1 each) before `local`'s `state`, as a hostile controller would send it.
std::string manyScreensStateUpdate(std::size_t others, const std::string& local, const GScreenState& state);
// A scan whose JSON text is exactly `jsonBytes` long (at least 20), made of compressible text.
GScanInfo scanOfJsonSize(std::size_t jsonBytes);

} // namespace tandrel::samples

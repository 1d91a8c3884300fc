#pragma once
// FFmpeg's device inputs (libavdevice), loaded when capture first needs them rather than with the
// program: the library pulls in some two hundred more (sound servers, cameras, screen grabbers),
// whose mapping would otherwise hold every start of both programs before their first instruction.
#include <optional>
#include <string>

namespace tandrel {

// Loads the device inputs and registers them with FFmpeg, once for the process; later calls answer
// what the first found. None when they are ready, else why they cannot be used (the library is
// missing or is not the one this build was made for). Any thread.
std::optional<std::string> loadDeviceInputs();

} // namespace tandrel

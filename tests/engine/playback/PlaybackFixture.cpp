/*
 * Hands out the test source's pushed frames in order, one per pull, counting every pull.
 */
#include "PlaybackFixture.h"

namespace tandrel::test {

std::optional<Frame> TestSource::aquireNextFrame(double) {
    ++pulls;
    // Once every pushed frame is out, pulls return none until the test pushes more.
    if (handedOut == pending.size())
        return std::nullopt;
    return pending[handedOut++];
}

} // namespace tandrel::test

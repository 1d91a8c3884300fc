#pragma once
// Worker threads that their owners let go are joined on a thread of their own. A worker asked to
// stop may be in the middle of a long step (decoding a very large picture), and what it holds
// (decoders, decoded pictures) is large: the owner, usually on the main thread, neither waits for
// it nor frees it. The joining thread ends with the process, once every worker handed to it ended.

#include <memory>
#include <thread>

namespace tandrel::av {

// Takes `worker`, already asked to stop, and `state`, released once the worker ended.
void retireWorker(std::thread worker, std::shared_ptr<const void> state);

} // namespace tandrel::av

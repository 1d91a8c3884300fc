#pragma once
// How the process gives memory back to the system. Decoded pictures, video frames and a software
// GPU's textures are megabytes each, made and freed by many threads. By default glibc raises its
// mapping threshold each time such a block is freed, after which the next ones come from the
// arenas of the threads that ask; what is freed there stays resident, and the holes between what
// lives are kept too. A player showing stills and videos for an hour crept by hundreds of
// megabytes that way, and so did the controller, whose preview, gateway and HTTP threads churn
// through announcements and pictures of fifty players. Mapping each such block on its own gives it
// back at once, but then every picture is faulted in page by page when made and unmapped when
// freed, many times a cue; so picture-sized blocks come from a couple of shared arenas, which are
// trimmed every few seconds instead. Main thread.
#include <memory>

class QTimer;

namespace tandrel {

class ProcessMemory {
public:
    // From now on blocks up to a picture's size come from the arenas, so that freed ones serve the
    // next, the threads share a couple of arenas, and what the arenas hold free is given back every
    // few seconds. Make one at launch, before other threads start, after the Qt application.
    ProcessMemory();
    ~ProcessMemory();
    ProcessMemory(const ProcessMemory&) = delete;
    ProcessMemory& operator=(const ProcessMemory&) = delete;

private:
    std::unique_ptr<QTimer> trimming_;
};

} // namespace tandrel

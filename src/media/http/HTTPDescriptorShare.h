#pragma once
// The descriptors every engine of the process holds at once, bounded by the process's descriptor
// limit. A reserve is left for the program's own files (a document saved, media read, a state
// written), whose opening must never fail for a descriptor the server took. Of the rest, a third is
// for the files answers send and the others for connections: clients that stall downloads hold no
// more than the files' share, and a request answered from memory (a page, a cue) still finds a
// place. Past its share a connection takes the place of an idle one, or is refused with 503 and told
// when to come back; a file answer waits for a place (see HTTPFilePlaces), which one whose client has
// left it waiting for room a while gives up (so clients that stopped reading never keep a download out).
//
// The rule: the descriptors the engines hold never pass these bounds (and the reserve is never lent),
// at any moment, however many places are being taken over and however busy the loops are. A place
// taken over is counted for the newcomer only once the descriptor it replaces is closed: a file answer
// closes the file of the one giving way before its place is given back (HTTPFileTransfer::giveUp), and a
// new connection waits, unrefused, for the idle one to close on its own loop, its listener taking no
// other meanwhile (HTTPServer's place). A place comes back here only once its descriptor is closed.
// A file answer waiting in line for a place with a file opened for it alone (one it takes over) holds
// that file open all the while: the descriptor counts among the connections' (holdWaitingFile) until
// the answer's place is granted or its wait ends, and an answer that finds none left is told to come
// back, its file closed at once.
#include "media/http/HTTPFilePlaces.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tandrel {

class HTTPDescriptorShare {
public:
    // Shared by all engines; its bounds follow the limit as the last engine made found it.
    static HTTPDescriptorShare& processWide();

    struct Bounds {
        std::size_t connections = 0;
        std::size_t files = 0;
    };
    // What a limit of `descriptors` leaves for connections and for the files they send.
    static Bounds boundsFor(std::uint64_t descriptors);
    // Bounds both by the process's descriptor limit now.
    void fitToLimit();

    // Counts a connection; false (nothing counted) when the bound is reached.
    bool takeConnection();
    void giveConnection();
    // Counts the open file of an answer waiting for a file place among the connections' descriptors
    // until the hold goes; none (nothing counted) when the bound is reached.
    std::shared_ptr<const void> holdWaitingFile();

    // The places for the files answers send.
    HTTPFilePlaces& files() { return files_; }

private:
    static bool takeWithin(std::atomic<std::size_t>& held, const std::atomic<std::size_t>& bound);

    std::atomic<std::size_t> connectionBound_{0};
    std::atomic<std::size_t> connections_{0};
    HTTPFilePlaces files_;
};

} // namespace tandrel

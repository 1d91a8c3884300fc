// Preloaded into a program by the display tests (LD_PRELOAD): its X display goes away at a chosen
// moment of its talk with the server, wherever the program is. At its Nth wait for a reply or flush
// (TANDREL_TEST_DISPLAY_CUT_AT, counted over every connection and thread) the connection is cut, so
// that this wait and every later one finds it broken; from then on no new connection can be opened,
// as when the server has gone.
#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/socket.h>

namespace {

std::atomic<long> waits{0};
std::atomic<bool> cut{false};

long cutAt() {
    static const long at = [] {
        const char* named = std::getenv("TANDREL_TEST_DISPLAY_CUT_AT");
        return named ? std::atol(named) : 0;
    }();
    return at;
}

void countWait(xcb_connection_t* connection) {
    if (waits.fetch_add(1) + 1 != cutAt())
        return;
    cut = true;
    std::fprintf(stderr, "display cut at wait %ld\n", cutAt());
    ::shutdown(xcb_get_file_descriptor(connection), SHUT_RDWR);
}

template <class Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

void* xcb_wait_for_reply(xcb_connection_t* connection, unsigned int request, xcb_generic_error_t** error) {
    static const auto library =
        next<void* (*)(xcb_connection_t*, unsigned int, xcb_generic_error_t**)>("xcb_wait_for_reply");
    countWait(connection);
    return library(connection, request, error);
}

void* xcb_wait_for_reply64(xcb_connection_t* connection, std::uint64_t request, xcb_generic_error_t** error) {
    static const auto library =
        next<void* (*)(xcb_connection_t*, std::uint64_t, xcb_generic_error_t**)>("xcb_wait_for_reply64");
    countWait(connection);
    return library(connection, request, error);
}

int xcb_flush(xcb_connection_t* connection) {
    static const auto library = next<int (*)(xcb_connection_t*)>("xcb_flush");
    countWait(connection);
    return library(connection);
}

xcb_connection_t* xcb_connect(const char* display, int* screen) {
    static const auto library = next<xcb_connection_t* (*)(const char*, int*)>("xcb_connect");
    // A display no server listens on: the connection comes back broken.
    return library(cut ? "/nonexistent/display:0" : display, screen);
}

} // extern "C"

// Linked into each program. From the first instruction the program runs until it exits, a
// terminating signal ends it through its own quit and clean-up: the handlers are installed before
// any library's initialiser runs (the loader calls this before them), long before main, which a
// loaded machine reaches a second or more later. The handler only writes into a pipe, which the
// quit reads once the program's event loop runs; a signal that came before waits there. Only the
// loader's own mapping of the libraries comes before, where no program code can run: what only
// some runs need (capture's device inputs) is loaded when first used, not mapped here.
#include "app/QuitOnSignals.h"

namespace {

void catchSignalsFirst(int, char**, char**) {
    tandrel::QuitOnSignals::catchFromStart();
}

[[gnu::used, gnu::section(".preinit_array")]] void (*catchSignalsAtPreinit)(int, char**,
                                                                            char**) = catchSignalsFirst;

} // namespace

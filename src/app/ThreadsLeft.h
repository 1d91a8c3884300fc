#pragma once
// For the end-to-end tests: the threads a program leaves running as its main returns. Every thread
// the program starts has an owner that ends and joins it before then; the tests hold it to that.
// Off unless the environment names a file (TANDREL_THREADS_LEFT); nothing an operator meets.

namespace tandrel {

// Last in main, or after the program's other endings where exit() ends it in the middle of its run:
// appends to that file the name of each thread of the process but the calling one, a line each,
// after a line "left:" that separates one run from the next.
void noteThreadsLeft();

} // namespace tandrel

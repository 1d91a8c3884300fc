#pragma once
// What a test does in a program's process before the program starts (QProcess's child modifier)
// runs, in Qt 6.4 on Linux, in a child that shares the test's memory until it executes the program
// (vfork semantics). Such a setup writes only its own locals and the kernel's state of the child; and
// it is built without the sanitizers' instrumentation, whose bookkeeping is the test's own: under
// AddressSanitizer a setup with a local whose address it passes on (a signal set, a limit) took
// that local from the test thread's stack of frames kept on the heap, and the test itself later
// jumped to a wild address, leaving its programs running. Every child modifier of the tests, and
// whatever it calls of ours, is marked so: `[] () TANDREL_CHILD_SETUP { ... }`.
#if defined(__clang__)
#define TANDREL_CHILD_SETUP __attribute__((disable_sanitizer_instrumentation))
#else
#define TANDREL_CHILD_SETUP __attribute__((no_sanitize("address", "undefined", "thread")))
#endif

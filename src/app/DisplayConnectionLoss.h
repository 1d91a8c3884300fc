#pragma once
// A display that goes away before the program's X11 platform is made (before it connects, or while
// the platform is being made) ends the program as its loss does at any later moment, by exit(1) and
// the program's endings: Qt's X11 platform, failing for want of its display, gives up with a fatal
// error instead (an abort and a core dump), or reads a reply its broken connection never gave (it
// interns its atoms and reads its screens without checking), a fault. Such a fault on the thread
// making the platform, with the display no longer answering, is the display's loss; with it still
// answering, or on another thread, or once the platform is made, a fault takes its course as before.
// It says the display is gone when the platform had connected, and that no display could be opened
// (naming DISPLAY) when it never did, as when there is none at all. Every other fatal error still
// aborts, with its message.
// A display lost while a frame is presented on a software GPU lets the present return at once (see
// DisplayConnectionLoss.cpp), so that the main thread comes back to its event loop, where Qt sees the
// loss.
namespace tandrel {

// Before the Qt application is made, on the thread that makes it.
void endLikeDisplayLossWhenNoDisplayConnects();
// Once the Qt application is made, its platform with it.
void displayPlatformMade();

} // namespace tandrel

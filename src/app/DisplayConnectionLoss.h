#pragma once
// A display that goes away before the program has connected to it ends the program as its loss
// does at any later moment, by exit(1) and the program's endings: Qt's X11 platform, finding no
// display to connect to, gives up with a fatal error instead (an abort and a core dump). Every
// other fatal error still aborts, with its message.
namespace tandrel {

// Before the Qt application is made.
void endLikeDisplayLossWhenNoDisplayConnects();

} // namespace tandrel

#pragma once
// Whether a JPEG reaches its end-of-image marker: a file cut short does not, and Qt's reader would
// give its missing part as flat grey, with no error.

class QIODevice;

namespace tandrel {

// Walks the JPEG `device` reads from its start, segment by segment and through each scan's data,
// to the end of its first picture: what a camera appends after it (more pictures, a motion clip)
// is never read. Leaves the device's position where it was.
bool jpegReachesItsEnd(QIODevice& device);

} // namespace tandrel

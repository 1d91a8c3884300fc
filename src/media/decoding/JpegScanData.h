#pragma once
// Whether a JPEG's picture data ends before its picture does: Qt's reader gives the missing part of
// such a file as flat grey, with no error. The end marker alone tells nothing: a file cut short may
// have one appended, and one whose last scan is whole may lack it (FFmpeg and Qt decode such a file
// whole, as its writer meant it).

#include <atomic>

class QIODevice;

namespace tandrel {

// Runs the JPEG `device` reads from its start through libjpeg's entropy decoder, at an eighth of its
// size (the inverse transforms all but skipped), to the end of its first picture: what a camera appends
// after it (more pictures, a motion clip) is never read. True when a scan ran out of data before its
// last block, or the bytes ended before libjpeg could read the picture; false for a whole picture
// and for one libjpeg cannot read for another reason (the decode that follows says so). Leaves the
// device's position where it was. False as well once `abandoned` is set while it waits for the
// memory of a progressive picture's coefficients.
bool jpegScanDataEndsEarly(QIODevice& device, const std::atomic<bool>* abandoned = nullptr);

} // namespace tandrel

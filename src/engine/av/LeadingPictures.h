#pragma once
// The pictures of a bare stream that follow a key picture in decoding order but show before it:
// a decode that starts at the key cannot make those whose references came before it, and leaves
// them out (HEVC's skipped leading pictures, the first B pictures of an open MPEG-2 group). Read
// from the packets' own headers, without decoding.

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavcodec/packet.h>
}

namespace tandrel::av {

class LeadingPictures {
public:
    explicit LeadingPictures(AVCodecID codec) : codec_(codec) {}

    // A decode may start at the key picture `key`, the latest read.
    void startAt(const AVPacket& key);
    // Whether `packet`, read after the key and every picture since it, is one that a decode from
    // the key leaves out; false from the first picture after the key that is not.
    bool leftOut(const AVPacket& packet);

private:
    AVCodecID codec_;
    bool counting_ = false;
};

} // namespace tandrel::av

#pragma once
// Deinterlaces decoded video with FFmpeg's bwdif filter, one picture out for each picture in at its
// time (pictures not marked interlaced pass unchanged). Each picture comes out once the next one
// went in, or once the input finished. Used by one thread at a time.

#include <memory>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

namespace tandrel::av {

class Deinterlacer {
public:
    // `timeBase`: of the pictures' times.
    explicit Deinterlacer(AVRational timeBase);
    ~Deinterlacer();
    Deinterlacer(const Deinterlacer&) = delete;
    Deinterlacer& operator=(const Deinterlacer&) = delete;

    // Takes a reference to `frame`. Throws DecodeError.
    void push(const AVFrame& frame);
    // No picture comes after those pushed: the last ones come out.
    void finish();
    // The next deinterlaced picture into `out` (unreferenced first); false when none is ready.
    bool pull(AVFrame& out);
    // The input finished and every picture came out.
    bool isDrained() const { return drained_; }
    // Forgets every picture pushed (a seek).
    void reset();

private:
    struct Graph;
    struct OutputPool;
    AVRational timeBase_;
    std::unique_ptr<Graph> graph_;
    std::unique_ptr<OutputPool> output_;
    bool finished_ = false;
    bool drained_ = false;
};

} // namespace tandrel::av

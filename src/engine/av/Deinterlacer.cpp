#include "engine/av/Deinterlacer.h"

#include "engine/av/MediaDecoder.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/mathematics.h>
}

#include <string>

namespace tandrel::av {

struct Deinterlacer::Graph {
    struct Free {
        void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
    };
    std::unique_ptr<AVFilterGraph, Free> graph{avfilter_graph_alloc()};
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    // What the graph was made for: a picture of another size or format needs a new one.
    int width = 0;
    int height = 0;
    int format = -1;

    Graph(const AVFrame& frame, AVRational timeBase)
        : width(frame.width), height(frame.height), format(frame.format) {
        const AVRational aspect =
            frame.sample_aspect_ratio.num > 0 ? frame.sample_aspect_ratio : AVRational{1, 1};
        const std::string arguments =
            "video_size=" + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
            ":pix_fmt=" + std::to_string(frame.format) + ":time_base=" + std::to_string(timeBase.num) + "/" +
            std::to_string(timeBase.den) + ":pixel_aspect=" + std::to_string(aspect.num) + "/" +
            std::to_string(aspect.den);
        AVFilterContext* deinterlace = nullptr;
        // The graph is built again after every seek: threads of its own (as many as there are
        // processors, by default) would be started and ended each time, which cost far more than
        // deinterlacing the few pictures a seek reads.
        if (graph)
            graph->nb_threads = 1;
        if (!graph ||
            avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", arguments.c_str(),
                                         nullptr, graph.get()) < 0 ||
            avfilter_graph_create_filter(&deinterlace, avfilter_get_by_name("bwdif"), "bwdif",
                                         "mode=send_frame:parity=auto:deint=interlaced", nullptr,
                                         graph.get()) < 0 ||
            avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         graph.get()) < 0 ||
            avfilter_link(source, 0, deinterlace, 0) < 0 || avfilter_link(deinterlace, 0, sink, 0) < 0 ||
            avfilter_graph_config(graph.get(), nullptr) < 0)
            throw DecodeError("cannot set up the deinterlacer");
    }

    bool fits(const AVFrame& frame) const {
        return frame.width == width && frame.height == height && frame.format == format;
    }
};

Deinterlacer::Deinterlacer(AVRational timeBase) : timeBase_(timeBase) {}

Deinterlacer::~Deinterlacer() = default;

void Deinterlacer::push(const AVFrame& frame) {
    // A change of size or format starts over: the pictures kept back are lost with the old graph.
    if (!graph_ || !graph_->fits(frame))
        graph_ = std::make_unique<Graph>(frame, timeBase_);
    AVFrame* reference = av_frame_clone(&frame);
    if (!reference)
        throw DecodeError("out of memory deinterlacing");
    // The pictures' times are their best-effort ones.
    reference->pts = frame.best_effort_timestamp;
    const int added = av_buffersrc_add_frame(graph_->source, reference);
    av_frame_free(&reference);
    if (added < 0)
        throw DecodeError("cannot deinterlace a picture");
}

void Deinterlacer::finish() {
    finished_ = true;
    if (!graph_ || av_buffersrc_add_frame(graph_->source, nullptr) < 0)
        drained_ = true;
}

bool Deinterlacer::pull(AVFrame& out) {
    av_frame_unref(&out);
    if (!graph_)
        return false;
    const int pulled = av_buffersink_get_frame(graph_->sink, &out);
    if (pulled == AVERROR_EOF)
        drained_ = true;
    if (pulled < 0)
        return false;
    // The filter counts in half the input's time base (room for a picture per field).
    out.pts = av_rescale_q(out.pts, av_buffersink_get_time_base(graph_->sink), timeBase_);
    out.best_effort_timestamp = out.pts;
    return true;
}

void Deinterlacer::reset() {
    graph_.reset();
    finished_ = false;
    drained_ = false;
}

} // namespace tandrel::av

#include "engine/av/Deinterlacer.h"

#include "engine/av/FFmpegInput.h"
#include "engine/av/MediaDecoder.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <iterator>
#include <string>

namespace tandrel::av {

struct Deinterlacer::Graph {
    struct Free {
        void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
    };
    std::unique_ptr<AVFilterGraph, Free> graph{avfilter_graph_alloc()};
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    // A picture as the graph hands it out, until it is copied out.
    std::unique_ptr<AVFrame, FrameFree> filtered{av_frame_alloc()};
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

// The pictures handed out live in buffers kept across seeks: a graph's own buffers go with it, and
// each new graph's are fresh memory the system zeroes and maps page by page, which for large
// pictures cost more than deinterlacing the few a seek reads.
struct Deinterlacer::OutputPool {
    struct Free {
        void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
    };
    std::unique_ptr<AVBufferPool, Free> pool;
    std::size_t size = 0;

    // `filtered`'s pixels and properties into `out`, in a buffer of the pool.
    void copy(const AVFrame& filtered, AVFrame& out) {
        const auto format = AVPixelFormat(filtered.format);
        // Rows aligned as the filters' own are.
        constexpr int alignment = 64;
        int linesizes[4] = {};
        std::ptrdiff_t strides[4] = {};
        std::size_t planeSizes[4] = {};
        if (av_image_fill_linesizes(linesizes, format, FFALIGN(filtered.width, alignment)) < 0)
            throw DecodeError("cannot deinterlace a picture");
        std::copy(std::begin(linesizes), std::end(linesizes), std::begin(strides));
        if (av_image_fill_plane_sizes(planeSizes, format, filtered.height, strides) < 0)
            throw DecodeError("cannot deinterlace a picture");
        std::size_t wanted = 0;
        for (std::size_t& planeSize : planeSizes) {
            planeSize = FFALIGN(planeSize, std::size_t(alignment));
            wanted += planeSize;
        }
        // Buffers of another size, still held by pictures handed out, are freed as they come back.
        if (!pool || size != wanted) {
            pool.reset(av_buffer_pool_init(wanted, nullptr));
            size = wanted;
        }
        out.format = filtered.format;
        out.width = filtered.width;
        out.height = filtered.height;
        out.buf[0] = pool ? av_buffer_pool_get(pool.get()) : nullptr;
        if (!out.buf[0] || av_frame_copy_props(&out, &filtered) < 0)
            throw DecodeError("out of memory deinterlacing");
        std::uint8_t* plane = out.buf[0]->data;
        for (int i = 0; i < 4 && planeSizes[i] > 0; ++i) {
            out.data[i] = plane;
            out.linesize[i] = linesizes[i];
            plane += planeSizes[i];
        }
        if (av_frame_copy(&out, &filtered) < 0)
            throw DecodeError("cannot deinterlace a picture");
    }
};

Deinterlacer::Deinterlacer(AVRational timeBase)
    : timeBase_(timeBase), output_(std::make_unique<OutputPool>()) {}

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
    // Left referenced when the last copy failed.
    av_frame_unref(graph_->filtered.get());
    const int pulled = av_buffersink_get_frame(graph_->sink, graph_->filtered.get());
    if (pulled == AVERROR_EOF)
        drained_ = true;
    if (pulled < 0)
        return false;
    output_->copy(*graph_->filtered, out);
    av_frame_unref(graph_->filtered.get());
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

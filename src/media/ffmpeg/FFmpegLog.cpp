/*
 * Sends FFmpeg's log through one process-wide callback, which keeps only warnings and errors and
 * writes them to the system log through a repeat limiter. Each error's bare text also goes to the
 * innermost FFmpegErrorCapture alive on the logging thread. Captures nest per thread: each
 * remembers the capture it replaced and restores it when destroyed, so they must end in the
 * reverse order of their creation.
 */
#include "media/ffmpeg/FFmpegLog.h"

#include "model/foundation/RepeatedLines.h"
#include "model/foundation/SystemLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace tandrel {

// Declared here so that logFFmpegLine, above the definition, can call it; the class's friend
// declaration alone does not make it visible.
void noteFFmpegError(const std::string& message);

namespace {

thread_local FFmpegErrorCapture* activeCapture = nullptr;

// Never destroyed: decoder workers that are let go (one still opening its file) may log while the
// process's static objects are destroyed at exit.
RepeatedLines& ffmpegLines() {
    static auto* lines = new RepeatedLines;
    return *lines;
}

std::string withoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

void logFFmpegLine(void* context, int level, const char* format, va_list arguments) {
    // FFmpeg's higher levels are less severe, so everything past warnings is dropped.
    if (level > AV_LOG_WARNING)
        return;
    va_list message;
    // Formatting the prefixed line consumes the arguments, so a copy is kept for the bare message.
    va_copy(message, arguments);
    char text[1024];
    int printPrefix = 1;
    av_log_format_line2(context, level, format, arguments, text, sizeof text, &printPrefix);
    if (level <= AV_LOG_ERROR && activeCapture) {
        char bare[1024];
        std::vsnprintf(bare, sizeof bare, format, message);
        noteFFmpegError(withoutLineEnd(bare));
    }
    va_end(message);
    const std::string line = withoutLineEnd(text);
    if (line.empty())
        return;
    const char* label = level <= AV_LOG_ERROR ? "FFmpeg error: " : "FFmpeg warning: ";
    for (const std::string& written : ffmpegLines().take(label + line))
        systemLog(written);
}

} // namespace

void noteFFmpegError(const std::string& message) {
    // An empty message leaves the earlier one in place.
    if (activeCapture && !message.empty())
        activeCapture->last_ = message;
}

void routeFFmpegLog() {
    static std::once_flag routed;
    std::call_once(routed, [] { av_log_set_callback(logFFmpegLine); });
}

FFmpegErrorCapture::FFmpegErrorCapture() : outer_(activeCapture) {
    routeFFmpegLog();
    activeCapture = this;
}

FFmpegErrorCapture::~FFmpegErrorCapture() {
    activeCapture = outer_;
}

std::string FFmpegErrorCapture::reason(const std::string& fallback) const {
    return last_.empty() ? fallback : last_;
}

} // namespace tandrel

#pragma once
// FFmpeg's own warnings and errors (a damaged packet, a header it had to guess around) go to the
// system log with their level, at most one a second with a count of those held back; its
// informational chatter is dropped. Failures still reach callers as their own errors, whose
// reason may come from what FFmpeg logged (see FFmpegErrorCapture).

#include <string>

namespace tandrel {

// Installs the route for the whole process, once; every user of FFmpeg calls it before its first use.
void routeFFmpegLog();

// While it lives, keeps the last error FFmpeg logs on this thread: the code an FFmpeg call returns
// may say little of what is wrong with a file (a header's impossible picture size comes back as
// "Device or resource busy"), the message it logged says it. Installs the route.
class FFmpegErrorCapture {
public:
    FFmpegErrorCapture();
    ~FFmpegErrorCapture();
    FFmpegErrorCapture(const FFmpegErrorCapture&) = delete;
    FFmpegErrorCapture& operator=(const FFmpegErrorCapture&) = delete;

    // The last error's message, without FFmpeg's prefix; `fallback` when none was logged.
    std::string reason(const std::string& fallback) const;

private:
    friend void noteFFmpegError(const std::string& message);
    FFmpegErrorCapture* outer_;
    std::string last_;
};

} // namespace tandrel

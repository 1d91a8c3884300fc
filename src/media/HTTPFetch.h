#pragma once

// HTTP(S) GETs of media files: one written to a stream, blocking, for the worker threads of
// downloads into the staging folder; and any number at once into memory, on one thread, for stills
// read straight from their host.

#include "media/HTTPFetchBudget.h"
#include "media/MediaLoadError.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace tandrel {

// Whether `url` can be fetched here: http or https with a host.
bool isFetchableURL(const std::string& url);

struct HTTPFetchLimits {
    // Seconds to connect before the try fails; the transfer fails when over any stretch this long
    // (at most `longestProgressWindow`) it brings less than `minimumBytesPerSecond` a second. A host
    // that trickles a byte now and then makes no real progress, and is not waited for.
    double timeout = 120;
    static constexpr double longestProgressWindow = 30;
    long minimumBytesPerSecond = 1024;
    // A transfer that has run `after` seconds fails when it came slower than `bytesPerSecond` on
    // average since it started, or over its latest `after` seconds. What bounds it is the time it
    // takes over what it brought, never its length alone: a large body on a slow but steady link
    // comes whole, while a host that trickles faster than `minimumBytesPerSecond` is still given up,
    // also after a fast start (whose bytes would otherwise hold its average up for many minutes).
    // None: as long as it progresses.
    struct SlowestAverage {
        double after;
        double bytesPerSecond;
    };
    std::optional<SlowestAverage> slowestAverage;
    // A longer body fails the fetch.
    std::size_t maximumBytes = std::numeric_limits<std::size_t>::max();
    // Asked with the length of the body to come, when its answer gives one, before its first byte
    // is written; false refuses it as a write the stream refused (with the reason errno holds).
    std::function<bool(std::uint64_t bytes)> admitBody;
};

// What the stream holds of a body so far, so that another try asks for the rest only: the bytes
// written from the stream's beginning, and the validator of the answer they came from (its strong
// entity tag, else its Last-Modified date; empty when it had neither, and the body cannot resume).
struct HTTPResumePoint {
    std::uint64_t bytes = 0;
    std::string validator;
    // The status of the last try's answer; 0 when none came.
    long status = 0;
    // The seconds the last try's answer asked to be waited before asking again (its Retry-After);
    // none when it asked nothing.
    std::optional<double> retryAfter;
};

// Writes the body of the 200 answer for `url` to `out`; none on success, else the error (a
// `failedCopy` when `out` cannot take the body). Redirects are followed to http(s) only. Setting
// `cancelled` stops the transfer. With `resume`, a try that has part of the body asks for the rest
// (a Range from `resume->bytes`, under If-Range with the validator, so that a file changed since
// comes whole and is written again from the stream's beginning), and `resume` follows what the
// stream holds, also when the try fails. The stream must be positioned at `resume->bytes`.
std::optional<MediaLoadError> fetchHTTP(const std::string& url, std::ostream& out,
                                        const HTTPFetchLimits& limits, const std::atomic<bool>& cancelled,
                                        HTTPResumePoint* resume = nullptr);

// Fetches into memory, any number at once, all driven by one thread of the driver's own: a slow
// host holds up nothing but its own transfers, and a hundred slow hosts cost no more threads than one.
// The bodies take their bytes from a budget shared with other drivers: a transfer whose bytes find
// no room waits, paused, until some is given back; one longer than the whole budget is refused.
class HTTPFetchDriver {
public:
    // The body of the 200 answer, or the error (and no body). The body holds its bytes of the budget
    // until it is let go.
    using Completion =
        std::function<void(std::optional<MediaLoadError> error, std::shared_ptr<const std::string> body)>;

    explicit HTTPFetchDriver(std::shared_ptr<HTTPFetchBudget> budget = HTTPFetchBudget::processWide());
    // Fetches still running end, with an error.
    ~HTTPFetchDriver();
    HTTPFetchDriver(const HTTPFetchDriver&) = delete;
    HTTPFetchDriver& operator=(const HTTPFetchDriver&) = delete;

    // Starts fetching `url` as fetchHTTP does. `completion` runs once, on the driver's thread; within
    // a twentieth of a second of `cancelled` being set, with an error.
    void fetch(std::string url, HTTPFetchLimits limits, std::shared_ptr<const std::atomic<bool>> cancelled,
               Completion completion);

private:
    struct Pending;
    void run();

    const std::shared_ptr<HTTPFetchBudget> budget_;
    void* multi_; // curl's multi handle
    std::mutex mutex_;
    std::deque<std::unique_ptr<Pending>> queued_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tandrel

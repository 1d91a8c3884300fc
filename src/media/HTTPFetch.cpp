#include "media/HTTPFetch.h"

#include "media/HTTPFetchBudget.h"

#include <curl/curl.h>

#include <QString>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

namespace tandrel {

namespace {

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The text after "<name>:" when `line` is that header's, without blanks around it.
std::optional<std::string> headerValue(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':' ||
        QString::fromUtf8(line.data(), static_cast<qsizetype>(name.size()))
                .compare(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                         Qt::CaseInsensitive) != 0)
        return std::nullopt;
    std::string_view value = line.substr(name.size() + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
        value.remove_suffix(1);
    return std::string(value);
}

// One transfer's body on its way to the stream; only the body of a 200 answer, or of a 206 answer
// that goes on where the stream ends, is kept.
struct CurlTransfer {
    CURL* handle;
    std::ostream& out;
    const std::atomic<bool>& cancelled;
    std::size_t maximumBytes;
    const std::function<bool(std::uint64_t)>& admitBody;
    HTTPResumePoint& resume;
    // Of a fetch into memory: the budget its body takes its bytes from, and what it holds of it.
    HTTPFetchBudget* budget = nullptr;
    std::unique_ptr<HTTPFetchBudget::Claim> claim;
    // The last bytes that came wait for room in the budget; the transfer is paused until some is
    // given back.
    bool waitingForRoom = false;
    std::size_t written = 0;
    bool writeFailed = false;
    int writeError = 0; // the system's reason, when it gave one
    bool tooLong = false;
    bool bodyStarted = false;
    // Of the answer whose head is coming in (a redirect's is replaced by the next one's).
    std::string entityTag;
    std::string lastModified;
    std::optional<std::uint64_t> rangeStart;

    static std::size_t header(char* data, std::size_t size, std::size_t count, void* context) {
        auto& transfer = *static_cast<CurlTransfer*>(context);
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            transfer.entityTag.clear();
            transfer.lastModified.clear();
            transfer.rangeStart.reset();
        } else if (auto tag = headerValue(line, "ETag")) {
            transfer.entityTag = *tag;
        } else if (auto date = headerValue(line, "Last-Modified")) {
            transfer.lastModified = *date;
        } else if (auto range = headerValue(line, "Content-Range"); range && range->starts_with("bytes ")) {
            transfer.rangeStart = std::strtoull(range->c_str() + 6, nullptr, 10);
        }
        return size * count;
    }

    // Whether the body now coming may be written: a whole one starts the stream over.
    bool startBody(long status) {
        if (status == 206 && rangeStart != resume.bytes) {
            resume.validator.clear(); // not the rest of what the stream holds: the next try starts over
            return false;
        }
        if (status == 200 && resume.bytes > 0) {
            out.seekp(0);
            resume.bytes = 0;
        }
        curl_off_t length = -1;
        if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
            length = -1;
        // A body that says it is longer than the most taken is refused before its first byte.
        if (length >= 0 && std::uint64_t(length) > maximumBytes - resume.bytes) {
            tooLong = true;
            return false;
        }
        errno = 0;
        if (admitBody && length >= 0 && !admitBody(std::uint64_t(length))) {
            writeFailed = true;
            writeError = errno;
            return false;
        }
        if (budget)
            claim = budget->claim(length >= 0 ? std::size_t(length) : maximumBytes);
        const bool weak = entityTag.starts_with("W/");
        resume.validator = !entityTag.empty() && !weak ? entityTag : lastModified;
        written = static_cast<std::size_t>(resume.bytes);
        bodyStarted = true;
        return true;
    }

    static std::size_t write(char* data, std::size_t size, std::size_t count, void* context) {
        auto& transfer = *static_cast<CurlTransfer*>(context);
        long status = 0;
        curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
        const std::size_t bytes = size * count;
        if ((status != 200 && status != 206) || transfer.cancelled)
            return 0;
        if (!transfer.bodyStarted && !transfer.startBody(status))
            return 0;
        if (bytes > transfer.maximumBytes - transfer.written) {
            transfer.tooLong = true;
            return 0;
        }
        // Handed again when the transfer goes on.
        if (transfer.claim && !transfer.claim->take(bytes)) {
            transfer.waitingForRoom = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        transfer.out.write(data, static_cast<std::streamsize>(bytes));
        transfer.written += bytes;
        transfer.writeFailed = !transfer.out;
        if (transfer.writeFailed) {
            transfer.writeError = errno;
            return 0;
        }
        transfer.resume.bytes += bytes;
        return bytes;
    }
};

// A transfer is driven in steps of at most this long, so that its owner, which waits for it when
// it cancels, waits no longer (curl's own loop looks at a cancellation about once a second), and
// one that became too slow ends within a step of it.
constexpr int cancellationCheckMilliseconds = 50;

// Performs the transfer until it is done or `stopped()`.
template <class Stopped> CURLcode performUntil(CURL* handle, Stopped stopped) {
    CURLM* multi = curl_multi_init();
    if (!multi || curl_multi_add_handle(multi, handle) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_OUT_OF_MEMORY;
    }
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    while (!stopped()) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        if (CURLMsg* message = curl_multi_info_read(multi, &left); message && message->msg == CURLMSG_DONE) {
            result = message->data.result;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, cancellationCheckMilliseconds, nullptr);
    }
    curl_multi_remove_handle(multi, handle);
    curl_multi_cleanup(multi);
    return result;
}

// One GET set up on its easy handle, and what is said of it once curl is done with it.
class Fetch {
public:
    // With a `budget`, the body's bytes are taken from it as they come (see HTTPFetchBudget).
    Fetch(const std::string& url, std::ostream& out, const HTTPFetchLimits& limits,
          const std::atomic<bool>& cancelled, HTTPResumePoint* resume, HTTPFetchBudget* budget = nullptr)
        : limits_(limits),
          resume_(resume), transfer_{newHandle(),       out,     cancelled, limits_.maximumBytes,
                                     limits_.admitBody, point(), budget} {
        QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
        address_ = parsed.toString(QUrl::FullyEncoded).toStdString();
        if (point().validator.empty())
            point().bytes = 0; // what the stream holds cannot be checked: it starts over
        CURL* handle = transfer_.handle;
        if (!handle)
            return;
        range_ = std::to_string(point().bytes) + "-";
        if (point().bytes > 0) {
            headers_ = curl_slist_append(headers_, ("If-Range: " + point().validator).c_str());
            curl_easy_setopt(handle, CURLOPT_RANGE, range_.c_str());
            curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers_);
        }
        const long seconds = static_cast<long>(std::clamp(limits.timeout, 1.0, 1e6));
        curl_easy_setopt(handle, CURLOPT_URL, address_.c_str());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        // The time-out is for a transfer that makes no progress, not for a long one.
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, seconds);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, std::max(limits.minimumBytesPerSecond, 1L));
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                         std::min(seconds, static_cast<long>(HTTPFetchLimits::longestProgressWindow)));
        // A connection serves one transfer: a host may send past the length it announced (a file
        // growing while it is served), and what comes after would be read as the next answer.
        curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlTransfer::write);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer_);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CurlTransfer::header);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer_);
    }
    ~Fetch() {
        if (transfer_.handle)
            curl_easy_cleanup(transfer_.handle);
        curl_slist_free_all(headers_);
    }
    Fetch(const Fetch&) = delete;
    Fetch& operator=(const Fetch&) = delete;

    // None when no transfer could be set up.
    CURL* handle() const { return transfer_.handle; }

    // Whether the transfer came too slowly on average, since it started or lately; then it is ended
    // as one that did.
    bool isOverdue() {
        if (overdue_ || !limits_.slowestAverage)
            return overdue_;
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - started_).count();
        const double after = limits_.slowestAverage->after, rate = limits_.slowestAverage->bytesPerSecond;
        // Marks at most a 32nd of the stretch apart; the oldest kept is the newest at least a stretch
        // old, and the stretch measured runs from it.
        if (marks_.empty() || std::chrono::duration<double>(now - marks_.back().time).count() >= after / 32)
            marks_.push_back({now, transfer_.written});
        while (marks_.size() > 1 && std::chrono::duration<double>(now - marks_[1].time).count() >= after)
            marks_.pop_front();
        const double stretch = std::chrono::duration<double>(now - marks_.front().time).count();
        if (seconds >= after && double(transfer_.written) < seconds * rate)
            overdue_ = Overdue::onAverage;
        else if (stretch >= after && double(transfer_.written - marks_.front().written) < stretch * rate)
            overdue_ = Overdue::lately;
        return overdue_;
    }

    bool isWaitingForRoom() const { return transfer_.waitingForRoom; }
    // Goes on with a transfer that waited for room: its bytes are offered to the budget again.
    void goOn() {
        transfer_.waitingForRoom = false;
        curl_easy_pause(transfer_.handle, CURLPAUSE_CONT);
    }
    // What the whole body holds of the budget; none without one.
    std::unique_ptr<HTTPFetchBudget::Claim> settledClaim() {
        if (transfer_.claim)
            transfer_.claim->settle();
        return std::move(transfer_.claim);
    }

    // None on success, else the error; `result` is curl's of the transfer.
    std::optional<MediaLoadError> finish(CURLcode result) {
        if (!transfer_.handle)
            return MediaLoadError{MediaLoadError::Kind::failedDownload, "No HTTP client"};
        long status = 0;
        curl_easy_getinfo(transfer_.handle, CURLINFO_RESPONSE_CODE, &status);
        point().status = status;
        curl_off_t retryAfter = 0;
        point().retryAfter.reset();
        if (curl_easy_getinfo(transfer_.handle, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK &&
            retryAfter > 0)
            point().retryAfter = double(retryAfter);
        std::ostream& out = transfer_.out;
        // What the stream kept back may meet a full volume only now.
        errno = 0;
        out.flush();
        if (!transfer_.writeFailed && !out)
            transfer_.writeError = errno;
        if (transfer_.writeFailed || (result == CURLE_OK && !out)) {
            std::string reason = "Cannot store the body";
            if (transfer_.writeError != 0)
                reason += ": " + std::error_code(transfer_.writeError, std::generic_category()).message();
            return MediaLoadError{MediaLoadError::Kind::failedCopy, reason};
        }
        if (transfer_.tooLong)
            return MediaLoadError{MediaLoadError::Kind::failedDownload,
                                  "Longer than " + std::to_string(limits_.maximumBytes) + " bytes"};
        if (status != 0 && status != 200 && !(status == 206 && transfer_.bodyStarted))
            return MediaLoadError{MediaLoadError::Kind::failedDownload,
                                  "HTTP status " + std::to_string(status)};
        if (overdue_) {
            std::ostringstream reason;
            reason << "Slower than " << limits_.slowestAverage->bytesPerSecond / 1024 << " KiB/s "
                   << (overdue_ == Overdue::lately ? "over the last " : "after ")
                   << limits_.slowestAverage->after << " s";
            return MediaLoadError{MediaLoadError::Kind::failedDownload, reason.str()};
        }
        if (result != CURLE_OK)
            return MediaLoadError{MediaLoadError::Kind::failedDownload, curl_easy_strerror(result)};
        return std::nullopt;
    }

private:
    static CURL* newHandle() {
        initialiseCurl();
        return curl_easy_init();
    }
    HTTPResumePoint& point() { return resume_ ? *resume_ : fresh_; }

    HTTPFetchLimits limits_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    // How the transfer came too slowly, if it did: on average since it started, or lately.
    enum Overdue { no, onAverage, lately };
    Overdue overdue_ = no;
    // What the body held at times since the transfer started.
    struct Mark {
        std::chrono::steady_clock::time_point time;
        std::size_t written;
    };
    std::deque<Mark> marks_;
    HTTPResumePoint* resume_;
    HTTPResumePoint fresh_;
    CurlTransfer transfer_;
    std::string address_;
    std::string range_;
    curl_slist* headers_ = nullptr;
};

} // namespace

bool isFetchableURL(const std::string& url) {
    QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() && (scheme == "http" || scheme == "https");
}

std::optional<MediaLoadError> fetchHTTP(const std::string& url, std::ostream& out,
                                        const HTTPFetchLimits& limits, const std::atomic<bool>& cancelled,
                                        HTTPResumePoint* resume) {
    Fetch fetch(url, out, limits, cancelled, resume);
    if (!fetch.handle())
        return fetch.finish(CURLE_FAILED_INIT);
    return fetch.finish(performUntil(fetch.handle(), [&] { return cancelled || fetch.isOverdue(); }));
}

// One fetch of the driver: where its body goes, and whom to tell.
struct HTTPFetchDriver::Pending {
    std::string url;
    HTTPFetchLimits limits;
    std::shared_ptr<const std::atomic<bool>> cancelled;
    Completion completion;
    std::ostringstream body;
    std::unique_ptr<Fetch> fetch;
};

HTTPFetchDriver::HTTPFetchDriver(std::shared_ptr<HTTPFetchBudget> budget)
    : budget_(std::move(budget)), multi_((initialiseCurl(), curl_multi_init())) {
    thread_ = std::thread([this] { run(); });
}

HTTPFetchDriver::~HTTPFetchDriver() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    thread_.join();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void HTTPFetchDriver::fetch(std::string url, HTTPFetchLimits limits,
                            std::shared_ptr<const std::atomic<bool>> cancelled, Completion completion) {
    auto pending = std::make_unique<Pending>();
    pending->url = std::move(url);
    pending->limits = std::move(limits);
    // No body may take more than the whole budget.
    pending->limits.maximumBytes = std::min(pending->limits.maximumBytes, budget_->capacity());
    pending->cancelled = std::move(cancelled);
    pending->completion = std::move(completion);
    {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(pending));
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void HTTPFetchDriver::run() {
    auto* multi = static_cast<CURLM*>(multi_);
    std::map<CURL*, std::unique_ptr<Pending>> running;
    auto finish = [&](CURL* handle, CURLcode result) {
        curl_multi_remove_handle(multi, handle);
        auto entry = running.find(handle);
        std::unique_ptr<Pending> pending = std::move(entry->second);
        running.erase(entry);
        if (auto error = pending->fetch->finish(result)) {
            pending->completion(std::move(error), nullptr);
            return;
        }
        // The body holds its bytes of the budget until its last reader lets it go.
        struct Held {
            std::string bytes;
            std::unique_ptr<HTTPFetchBudget::Claim> claim;
        };
        auto held =
            std::make_shared<Held>(Held{std::move(pending->body).str(), pending->fetch->settledClaim()});
        pending->completion(std::nullopt, std::shared_ptr<const std::string>(held, &held->bytes));
    };
    std::uint64_t roomChecked = budget_->generation();
    for (;;) {
        std::deque<std::unique_ptr<Pending>> starting;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
            starting.swap(queued_);
        }
        for (auto& pending : starting) {
            pending->fetch = std::make_unique<Fetch>(pending->url, pending->body, pending->limits,
                                                     *pending->cancelled, nullptr, budget_.get());
            CURL* handle = pending->fetch->handle();
            if (!handle || curl_multi_add_handle(multi, handle) != CURLM_OK) {
                pending->completion(pending->fetch->finish(CURLE_FAILED_INIT), nullptr);
                continue;
            }
            running.emplace(handle, std::move(pending));
        }
        // Room was given back: the transfers waiting for it try again.
        if (const std::uint64_t generation = budget_->generation(); generation != roomChecked) {
            roomChecked = generation;
            for (const auto& [handle, pending] : running)
                if (pending->fetch->isWaitingForRoom())
                    pending->fetch->goOn();
        }
        int active = 0;
        curl_multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE && running.contains(message->easy_handle))
                finish(message->easy_handle, message->data.result);
        std::vector<CURL*> ended;
        for (const auto& [handle, pending] : running)
            if (*pending->cancelled || pending->fetch->isOverdue())
                ended.push_back(handle);
        for (CURL* handle : ended)
            finish(handle, CURLE_ABORTED_BY_CALLBACK);
        curl_multi_poll(multi, nullptr, 0, cancellationCheckMilliseconds, nullptr);
    }
    while (!running.empty())
        finish(running.begin()->first, CURLE_ABORTED_BY_CALLBACK);
    std::lock_guard lock(mutex_);
    for (auto& pending : queued_)
        pending->completion(MediaLoadError{MediaLoadError::Kind::failedDownload, "Ended before it started"},
                            nullptr);
    queued_.clear();
}

} // namespace tandrel

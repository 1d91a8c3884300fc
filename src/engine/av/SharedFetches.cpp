#include "engine/av/SharedFetches.h"

#include "engine/av/FFmpegInput.h"
#include "engine/av/KeptBytes.h"
#include "media/ffmpeg/FFmpegLog.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>

namespace tandrel::av {

namespace {

// How often a decoder waiting for the other's fetch asks its own interruption.
constexpr auto fetchWaitStep = std::chrono::milliseconds(50);
constexpr int fetchBufferBytes = 32 << 10;

// The options of a request that make it another resource at the same address.
constexpr const char* distinguishingOptions[] = {"offset", "end_offset", "key", "iv"};

bool askedToStop(const AVIOInterruptCB& interrupt) {
    return interrupt.callback && interrupt.callback(interrupt.opaque);
}

} // namespace

// One fetch: the bytes its host sent, as they come.
struct SharedFetchResource {
    enum class Phase { connecting, reading, ended, failed, abandoned };

    ~SharedFetchResource() {
        if (connection)
            avio_closep(&connection);
    }

    std::string key;
    std::string location;
    Phase phase = Phase::connecting;
    // Ended: why (AVERROR_EOF once all came); failed: what the host answered.
    int end = 0;
    AVIOContext* connection = nullptr;
    // The bytes from byte `from` on: a resource out of the store keeps only what its open inputs
    // have still to read.
    std::deque<std::uint8_t> bytes;
    std::int64_t from = 0;
    // The readers that took it, one bit each.
    std::uint32_t takenBy = 0;
    bool inStore = true;
    // A reader is on the network (alone, without the mutex).
    bool networkBusy = false;
    // The interruption of the reader on the network, which the connection's blocking calls ask.
    std::atomic<const AVIOInterruptCB*> onNetwork = nullptr;
    std::vector<struct SharedFetchInput*> inputs;
};

// What FFmpeg sees as an input's opaque: its option lookup reads it as an object with a class, so
// that a playlist's demuxer learns through "location" where its playlist was fetched from.
struct SharedFetchOptions {
    const AVClass* avClass;
    char* location;
    struct SharedFetchInput* owner;
};

const AVOption sharedFetchOptionList[] = {
    {"location",
     "where the resource was fetched from",
     offsetof(SharedFetchOptions, location),
     AV_OPT_TYPE_STRING,
     {.str = nullptr},
     0,
     0,
     AV_OPT_FLAG_DECODING_PARAM},
    {nullptr},
};

const AVClass sharedFetchClass = {
    .class_name = "SharedFetch",
    .item_name = av_default_item_name,
    .option = sharedFetchOptionList,
    .version = LIBAVUTIL_VERSION_INT,
};

// The input's own class, whose one child is its opaque: an input FFmpeg did not open has none.
void* sharedInputChild(void* object, void* previous) {
    return previous ? nullptr : static_cast<AVIOContext*>(object)->opaque;
}

const AVClass* sharedInputChildClass(void** iterator) {
    const AVClass* next = *iterator ? nullptr : &sharedFetchClass;
    *iterator = const_cast<AVClass*>(next);
    return next;
}

const AVClass sharedInputClass = {
    .class_name = "SharedFetchInput",
    .item_name = av_default_item_name,
    .version = LIBAVUTIL_VERSION_INT,
    .child_next = sharedInputChild,
    .child_class_iterate = sharedInputChildClass,
};

struct SharedFetchInput {
    SharedFetchOptions options{&sharedFetchClass, nullptr, this};
    std::shared_ptr<SharedFetches::State> state;
    std::shared_ptr<SharedFetchResource> resource;
    AVIOInterruptCB interrupt{};
    std::int64_t position = 0;
    // A member's place among the readers; -1 for a resource's input.
    int reader = -1;
};

struct SharedFetches::State {
    State(int readers, std::int64_t boundBytes, std::size_t boundResources)
        : expected(std::min(readers, 32)), boundBytes(boundBytes), boundResources(boundResources) {
        present = expected >= 32 ? ~0u : (1u << expected) - 1;
    }

    // Lets go of what every present reader took and none reads, then of the oldest while the
    // store is over its bound. Under the mutex.
    void settle();
    void evict(std::shared_ptr<SharedFetchResource> resource);
    // Drops the bytes of `resource`, out of the store, that no open input reads again.
    static void trim(SharedFetchResource& resource);

    mutable std::mutex mutex;
    std::condition_variable changed;
    const int expected;
    const std::int64_t boundBytes;
    const std::size_t boundResources;
    int joined = 0;
    // The readers that may still ask, one bit each: a member that left asks no more.
    std::uint32_t present = 0;
    std::list<std::shared_ptr<SharedFetchResource>> store;
    std::int64_t storedBytes = 0;
    // The resources let go before every present reader took them, by key, with the readers that
    // did: a fetch again for one that did not counts as theirs too, so that it is not kept for them.
    std::deque<std::pair<std::string, std::uint32_t>> letGo;
};

void SharedFetches::State::evict(std::shared_ptr<SharedFetchResource> resource) {
    if ((resource->takenBy & present) != present) {
        letGo.emplace_back(resource->key, resource->takenBy);
        if (letGo.size() > 4 * boundResources)
            letGo.pop_front();
    }
    resource->inStore = false;
    storedBytes -= std::int64_t(resource->bytes.size());
    store.remove(resource);
    trim(*resource);
}

void SharedFetches::State::trim(SharedFetchResource& resource) {
    if (resource.inStore)
        return;
    std::int64_t keep = resource.from + std::int64_t(resource.bytes.size());
    for (const SharedFetchInput* input : resource.inputs)
        keep = std::min(keep, input->position);
    if (keep > resource.from) {
        resource.bytes.erase(resource.bytes.begin(), resource.bytes.begin() + (keep - resource.from));
        resource.from = keep;
    }
}

void SharedFetches::State::settle() {
    std::vector<std::shared_ptr<SharedFetchResource>> done;
    for (const auto& resource : store)
        if ((resource->takenBy & present) == present && resource->inputs.empty() &&
            resource->phase != SharedFetchResource::Phase::connecting)
            done.push_back(resource);
    for (const auto& resource : done)
        evict(resource);
    std::erase_if(letGo, [&](const auto& entry) { return (entry.second & present) == present; });
    while (!store.empty() && (store.size() > boundResources || storedBytes > boundBytes))
        evict(store.front());
}

namespace {

using Resource = SharedFetchResource;
using Input = SharedFetchInput;

Input& inputOf(void* opaque) {
    return *static_cast<SharedFetchOptions*>(opaque)->owner;
}

int resourceInterrupted(void* opaque) {
    const AVIOInterruptCB* interrupt = static_cast<Resource*>(opaque)->onNetwork.load();
    return interrupt && askedToStop(*interrupt) ? 1 : 0;
}

int readFetched(void* opaque, std::uint8_t* buffer, int size) {
    Input& input = inputOf(opaque);
    SharedFetches::State& s = *input.state;
    Resource& r = *input.resource;
    std::unique_lock lock(s.mutex);
    for (;;) {
        if (const int count = copyKeptBytes(r.bytes, r.from, input.position, buffer, size)) {
            SharedFetches::State::trim(r);
            return count;
        }
        if (r.phase == Resource::Phase::ended)
            return r.end;
        if (askedToStop(input.interrupt))
            return AVERROR_EXIT;
        if (r.networkBusy) {
            s.changed.wait_for(lock, fetchWaitStep);
            continue;
        }
        r.networkBusy = true;
        r.onNetwork = &input.interrupt;
        lock.unlock();
        const int got = avio_read_partial(r.connection, buffer, size);
        if (got == AVERROR_EXIT) {
            // Left as it was, for the other reader to carry on with.
            r.connection->eof_reached = 0;
            r.connection->error = 0;
        }
        lock.lock();
        r.networkBusy = false;
        r.onNetwork = nullptr;
        s.changed.notify_all();
        if (got == AVERROR_EXIT)
            return got;
        if (got <= 0) {
            r.phase = Resource::Phase::ended;
            r.end = got < 0 ? got : AVERROR_EOF;
            avio_closep(&r.connection);
            continue;
        }
        r.bytes.insert(r.bytes.end(), buffer, buffer + got);
        if (r.inStore) {
            s.storedBytes += got;
            s.settle();
        }
    }
}

std::int64_t seekFetched(void* opaque, std::int64_t offset, int whence) {
    Input& input = inputOf(opaque);
    SharedFetches::State& s = *input.state;
    Resource& r = *input.resource;
    std::lock_guard lock(s.mutex);
    const bool whole = r.phase == Resource::Phase::ended && r.end == AVERROR_EOF;
    const std::int64_t size = r.from + std::int64_t(r.bytes.size());
    if (whence & AVSEEK_SIZE)
        return whole ? size : AVERROR(ENOSYS);
    std::int64_t target = offset;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        target += input.position;
        break;
    case SEEK_END:
        if (!whole)
            return AVERROR(ENOSYS);
        target += size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // Further on is read through; back before what is kept cannot be had again.
    if (target < r.from)
        return AVERROR(ENOSYS);
    input.position = target;
    return target;
}

// An input reading `resource` for `state`; `reader` as in Input. Under the mutex.
AVIOContext* makeInput(const std::shared_ptr<SharedFetches::State>& state,
                       const std::shared_ptr<Resource>& resource, const AVIOInterruptCB& interrupt,
                       int reader, bool seekable) {
    auto input = std::make_unique<Input>();
    input->state = state;
    input->resource = resource;
    input->interrupt = interrupt;
    input->reader = reader;
    input->position = resource->from;
    input->options.location = av_strdup(resource->location.c_str());
    auto* buffer = static_cast<unsigned char*>(av_malloc(fetchBufferBytes));
    AVIOContext* context = buffer && input->options.location
                               ? avio_alloc_context(buffer, fetchBufferBytes, 0, &input->options, readFetched,
                                                    nullptr, seekFetched)
                               : nullptr;
    if (!context) {
        av_free(buffer);
        av_freep(&input->options.location);
        return nullptr;
    }
    context->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    context->av_class = &sharedInputClass;
    resource->inputs.push_back(input.release());
    return context;
}

// What makes a request at `url` with `options` another resource.
std::string fetchKey(const std::string& url, AVDictionary* options) {
    std::string key = url;
    for (const char* name : distinguishingOptions)
        if (const AVDictionaryEntry* entry = av_dict_get(options, name, nullptr, 0))
            key += std::string("\n") + name + "=" + entry->value;
    return key;
}

int openPart(AVFormatContext* context, AVIOContext** input, const char* url, int flags,
             AVDictionary** options) {
    if ((flags & AVIO_FLAG_WRITE) || !context->pb)
        return AVERROR(EPERM);
    return SharedFetches::open(*context->pb, url, options, context->interrupt_callback, input);
}

int closePart(AVFormatContext*, AVIOContext* input) {
    if (!SharedFetches::release(input))
        avio_close(input);
    return 0;
}

} // namespace

SharedFetches::SharedFetches(int readers, std::int64_t boundBytes, std::size_t boundResources)
    : state_(std::make_shared<State>(readers, boundBytes, boundResources)) {}

SharedFetches::~SharedFetches() = default;

AVIOContext* SharedFetches::member(std::vector<std::uint8_t> bytes, const std::string& location,
                                   bool seekable) {
    auto playlist = std::make_shared<Resource>();
    playlist->location = location;
    playlist->bytes.assign(bytes.begin(), bytes.end());
    playlist->phase = Resource::Phase::ended;
    playlist->end = AVERROR_EOF;
    playlist->inStore = false;
    std::lock_guard lock(state_->mutex);
    const int reader = state_->joined < state_->expected ? state_->joined++ : -1;
    AVIOContext* input = makeInput(state_, playlist, {}, reader, seekable);
    if (!input)
        throw DecodeError("out of memory opening " + location);
    return input;
}

bool SharedFetches::serveParts(AVFormatContext& context) {
    if (!context.pb || context.pb->read_packet != readFetched || inputOf(context.pb->opaque).reader < 0)
        return false;
    context.io_open = openPart;
    context.io_close2 = closePart;
    return true;
}

int SharedFetches::open(AVIOContext& member, const std::string& url, AVDictionary** options,
                        const AVIOInterruptCB& interrupt, AVIOContext** input) {
    const Input& asking = inputOf(member.opaque);
    const std::shared_ptr<State> state = asking.state;
    State& s = *state;
    const std::string key = fetchKey(url, options ? *options : nullptr);
    const std::uint32_t bit = asking.reader >= 0 ? 1u << asking.reader : 0;
    std::unique_lock lock(s.mutex);
    for (;;) {
        const auto found = std::find_if(s.store.begin(), s.store.end(), [&](const auto& resource) {
            return resource->key == key && !(resource->takenBy & bit);
        });
        std::shared_ptr<Resource> resource = found == s.store.end() ? nullptr : *found;
        if (resource && resource->phase == Resource::Phase::connecting) {
            if (askedToStop(interrupt))
                return AVERROR_EXIT;
            s.changed.wait_for(lock, fetchWaitStep);
            continue;
        }
        if (resource) {
            resource->takenBy |= bit;
            if (resource->phase == Resource::Phase::failed) {
                // Each reader meets the host's answer once.
                const int answer = resource->end;
                s.settle();
                return answer;
            }
            *input = makeInput(state, resource, interrupt, -1, false);
            return *input ? 0 : AVERROR(ENOMEM);
        }
        if (askedToStop(interrupt))
            return AVERROR_EXIT;
        resource = std::make_shared<Resource>();
        resource->key = key;
        resource->takenBy = bit;
        const auto before = std::find_if(s.letGo.begin(), s.letGo.end(), [&](const auto& entry) {
            return entry.first == key && !(entry.second & bit);
        });
        if (before != s.letGo.end()) {
            resource->takenBy |= before->second;
            before->second |= bit;
        }
        resource->onNetwork = &interrupt;
        s.store.push_back(resource);
        lock.unlock();
        const FFmpegErrorCapture capture;
        AVDictionary* request = nullptr;
        if (options)
            av_dict_copy(&request, *options, 0);
        setOpeningOptions(&request, url);
        const AVIOInterruptCB callback{resourceInterrupted, resource.get()};
        AVIOContext* connection = nullptr;
        const int opened = avio_open2(&connection, url.c_str(), AVIO_FLAG_READ, &callback, &request);
        av_dict_free(&request);
        std::string location = url;
        if (opened >= 0) {
            std::uint8_t* moved = nullptr;
            if (av_opt_get(connection, "location", AV_OPT_SEARCH_CHILDREN, &moved) >= 0 && moved && *moved)
                location = reinterpret_cast<const char*>(moved);
            av_free(moved);
        }
        lock.lock();
        resource->onNetwork = nullptr;
        s.changed.notify_all();
        if (opened == AVERROR_EXIT) {
            // Given up for this reader alone: the next to ask fetches it.
            resource->phase = Resource::Phase::abandoned;
            s.store.remove(resource);
            return opened;
        }
        if (opened < 0) {
            resource->phase = Resource::Phase::failed;
            resource->end = opened;
            s.settle();
            return opened;
        }
        resource->connection = connection;
        resource->location = location;
        resource->phase = Resource::Phase::reading;
        *input = makeInput(state, resource, interrupt, -1, false);
        if (!*input) {
            s.settle();
            return AVERROR(ENOMEM);
        }
        return 0;
    }
}

bool SharedFetches::release(AVIOContext* input) {
    if (!input || input->read_packet != readFetched)
        return false;
    std::unique_ptr<Input> owned(&inputOf(input->opaque));
    av_freep(&input->buffer);
    avio_context_free(&input);
    av_freep(&owned->options.location);
    State& s = *owned->state;
    std::lock_guard lock(s.mutex);
    std::erase(owned->resource->inputs, owned.get());
    State::trim(*owned->resource);
    if (owned->reader >= 0)
        s.present &= ~(1u << owned->reader);
    s.settle();
    return true;
}

std::size_t SharedFetches::keptResources() const {
    std::lock_guard lock(state_->mutex);
    return state_->store.size();
}

std::int64_t SharedFetches::keptBytes() const {
    std::lock_guard lock(state_->mutex);
    return state_->storedBytes;
}

} // namespace tandrel::av

#pragma once
// The process-wide limit on how many media files are sent at once. Its width follows the
// "FileTransferConcurrency" setting, also while transfers run; transfers beyond the width wait, in
// the order they asked, with their connections open.
#include "model/foundation/UserDefaults.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

namespace tandrel {

inline constexpr int defaultFileTransferConcurrency = 1;

// 1 to 8 as set, 0 for the most (8), any other value the default.
int fileTransferConcurrency(std::int64_t setting);

class DownloadSerializer {
public:
    explicit DownloadSerializer(UserDefaults& defaults);
    DownloadSerializer(const DownloadSerializer&) = delete;
    DownloadSerializer& operator=(const DownloadSerializer&) = delete;

    // The serializer of the standard settings, made on first use and kept for the process.
    static DownloadSerializer& shared();

    // A transfer's right to send; released when destroyed.
    class Slot {
    public:
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&& other) noexcept;
        ~Slot();

    private:
        friend class DownloadSerializer;
        explicit Slot(DownloadSerializer* owner) : owner_(owner) {}
        DownloadSerializer* owner_;
    };

    // Waits for a free slot. `stillWanted` is asked while waiting (a few times a second); when it
    // answers false the wait ends with none, so a vanished client or a stopping server frees its
    // thread.
    std::optional<Slot> acquire(const std::function<bool()>& stillWanted);

    int width() const;
    int activeTransfers() const;
    int waitingTransfers() const;

private:
    void updateWidth();
    void release();

    UserDefaults& defaults_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int width_ = defaultFileTransferConcurrency;
    int active_ = 0;
    std::uint64_t nextTicket_ = 0;
    std::set<std::uint64_t> waiting_;
    ScopedObserver observation_;
};

} // namespace tandrel

/*
 * Keeps each local player's last received state in memory under a mutex and writes the changed
 * ones as JSON files on a one-thread work queue. The main thread merges states with update(),
 * which marks the player unsaved and, through scheduleSave, arms a 10 ms timer that hands one pass
 * to the queue. Once the pass has drained the unsaved set, rearm on the main thread waits before
 * the next pass may be scheduled. read() answers from memory or reads the file on the same queue,
 * behind any pass. Passes capture only the shared Store, and callbacks posted back to the main
 * thread check a weak pointer to lifetime_ before touching the persistence.
 */
#include "runtime/PlaybackPersistence.h"

#include "model/foundation/BoundedQueueEnd.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/Topic.h"
#include "model/foundation/coding/Coding.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tandrel {

// What the passes share with the persistence, and keep while a pass let go at the end still runs.
struct PlaybackPersistence::Store {
    Store(std::filesystem::path folder, FileWriter writer)
        : folder(std::move(folder)), writer(std::move(writer)) {}

    std::filesystem::path fileOf(const std::string& playerID) const {
        return folder / (playerID + fileExtension);
    }
    void writeUnsaved();
    // Reads the player's file into memory, under what was pushed since; whether it held a state.
    bool readFile(const std::string& playerID);

    const std::filesystem::path folder;
    const FileWriter writer;
    std::mutex mutex; // guards the rest
    std::map<std::string, GScreenState> states;
    // Players whose state changed since the last pass took its marks; a pass empties it.
    std::set<std::string> unsaved;
    int removalsPending = 0; // while above 0, the files are about to go and none is read
};

namespace {

// Set by setShared; the destructor clears it only while it still points at the dying instance, so
// it never drops another instance set later.
PlaybackPersistence* sharedPersistence = nullptr;

constexpr Seconds firstPassDelay{0.010};
// After a pass, rearm waits passGap and scheduleSave then adds firstPassDelay, so the next pass
// starts at least 0.990 + 0.010 = 1 s after the previous one finished.
constexpr Seconds passGap{0.990};

} // namespace

// Written beside the file and renamed over it, so a crash or power cut in the middle of a write
// leaves the previous state to resume rather than a truncated file.
void PlaybackPersistence::writeFile(const std::filesystem::path& file, const std::string& bytes) {
    // Also remakes the folder after removeAll deleted it.
    std::filesystem::create_directories(file.parent_path());
    auto written = file;
    written += ".new";
    std::ofstream stream(written, std::ios::binary | std::ios::trunc);
    stream << bytes;
    stream.close();
    std::error_code error;
    // The rename runs only if the stream reported no failure; otherwise, or if the rename fails,
    // the ".new" file is removed and the throw reaches writeUnsaved, which logs it.
    if (stream)
        std::filesystem::rename(written, file, error);
    if (!stream || error) {
        std::filesystem::remove(written, error);
        throw std::runtime_error("The file " + file.string() + " could not be written.");
    }
}

PlaybackPersistence::PlaybackPersistence(const std::filesystem::path& stagingFolder, UserDefaults& defaults,
                                         FileWriter writer)
    : defaults_(defaults), store_(std::make_shared<Store>(stagingFolder / folderName, std::move(writer))) {
    // Switching auto-resume on writes what accumulated meanwhile.
    defaultsObserver_ = defaults_.observeChanges([weak = std::weak_ptr(lifetime_), this] {
        mainQueue().post([weak, this] {
            if (weak.lock())
                scheduleSave();
        });
    });
}

PlaybackPersistence::~PlaybackPersistence() {
    if (sharedPersistence == this)
        sharedPersistence = nullptr;
    end();
}

void PlaybackPersistence::end(std::chrono::milliseconds wait) {
    // Ended already: a second call, such as the destructor after an explicit end, does nothing.
    if (!saveQueue_)
        return;
    timer_ = {};
    // With saveQueue_ null from here on, read answers false and scheduleSave and removeAll no
    // longer queue anything.
    auto queue = std::move(saveQueue_);
    // A state received since the last pass would be lost with the process: written now, after any
    // running pass.
    const bool writeLast = defaults_.boolForKey(autoResumeSetting);
    if (endQueueWithin(std::move(queue), wait, [store = store_, writeLast] {
            if (writeLast)
                store->writeUnsaved();
        }))
        return;
    logTopic(LogLevel::warning, Topic::playerPersistance,
             "The players' states could not be written: their volume does not answer after " +
                 std::to_string(wait.count()) + " ms, and nothing more is written there.");
}

PlaybackPersistence* PlaybackPersistence::shared() {
    return sharedPersistence;
}

void PlaybackPersistence::setShared(PlaybackPersistence* persistence) {
    sharedPersistence = persistence;
}

const std::filesystem::path& PlaybackPersistence::folder() const {
    return store_->folder;
}

std::filesystem::path PlaybackPersistence::fileOf(const std::string& playerID) const {
    return store_->fileOf(playerID);
}

void PlaybackPersistence::read(const std::string& playerID, std::function<void(bool kept)> kept) {
    // Auto-resume off or ended: false at once.
    if (!defaults_.boolForKey(autoResumeSetting) || !saveQueue_)
        return kept(false);
    {
        std::unique_lock lock(store_->mutex);
        const bool inMemory = store_->states.contains(playerID);
        // While a removal is pending, the files are about to go, so only memory, which removeAll
        // emptied, answers.
        if (inMemory || store_->removalsPending > 0) {
            lock.unlock();
            return kept(inMemory);
        }
    }
    // Queued behind any running pass, so the read sees the file that pass wrote.
    saveQueue_->add([store = store_, playerID, weak = std::weak_ptr(lifetime_), kept = std::move(kept)] {
        const bool found = store->readFile(playerID);
        mainQueue().post([weak, kept, found] {
            if (weak.lock())
                kept(found);
        });
    });
}

bool PlaybackPersistence::Store::readFile(const std::string& playerID) {
    const auto file = fileOf(playerID);
    std::cout << "persistence reading from: " << file.string() << std::endl;
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    GScreenState state;
    try {
        state = decodeJSON<GScreenState>(bytes);
    } catch (const std::exception& error) {
        logTopic(Topic::playerPersistance, error.what());
        return false;
    }
    std::lock_guard lock(mutex);
    // A reset since the ask: the file is about to go.
    if (removalsPending > 0)
        return false;
    // The state in memory was pushed after the ask, so it is coalesced onto the file's and its
    // fields win; the merged state replaces the entry. Reading never marks the player unsaved.
    auto [entry, added] = states.try_emplace(playerID, state);
    if (!added) {
        state.coalesce(entry->second);
        entry->second = std::move(state);
    }
    return true;
}

std::optional<GScreenState> PlaybackPersistence::state(const std::string& playerID) {
    // Even when memory holds a state, none is given while auto-resume is off.
    if (!defaults_.boolForKey(autoResumeSetting))
        return std::nullopt;
    std::lock_guard lock(store_->mutex);
    if (auto found = store_->states.find(playerID); found != store_->states.end())
        return found->second;
    return std::nullopt;
}

void PlaybackPersistence::update(const GScreenState& state, const std::string& playerID) {
    {
        std::lock_guard lock(store_->mutex);
        auto [entry, added] = store_->states.try_emplace(playerID, state);
        if (!added)
            entry->second.coalesce(state);
        // Marked even while auto-resume is off, so switching it on later writes what accumulated.
        store_->unsaved.insert(playerID);
    }
    scheduleSave();
}

void PlaybackPersistence::scheduleSave() {
    // savingEnqueued_ allows one scheduled or running pass at a time; only rearm clears it, after
    // the gap.
    if (!defaults_.boolForKey(autoResumeSetting) || savingEnqueued_ || !saveQueue_)
        return;
    {
        std::lock_guard lock(store_->mutex);
        // With nothing changed no timer is armed, and the flag stays clear so the next update
        // starts one.
        if (store_->unsaved.empty())
            return;
    }
    savingEnqueued_ = true;
    timer_ = mainQueue().scheduleTimer(firstPassDelay, [this] {
        saveQueue_->add([store = store_, weak = std::weak_ptr(lifetime_), this] {
            store->writeUnsaved();
            // rearm runs on the main thread, where savingEnqueued_ lives.
            mainQueue().post([weak, this] {
                if (weak.lock())
                    rearm();
            });
        });
    });
}

void PlaybackPersistence::Store::writeUnsaved() {
    std::vector<std::pair<std::filesystem::path, GScreenState>> taken;
    {
        std::lock_guard lock(mutex);
        // Each unsaved player has an entry in states, since update adds both and removeAll clears
        // both.
        for (const auto& playerID : unsaved)
            taken.emplace_back(fileOf(playerID), states.at(playerID));
        // Cleared under the lock: an update made while the files are written marks the player
        // again for the next pass.
        unsaved.clear();
    }
    for (const auto& [file, state] : taken) {
        try {
            // JSON has no word for a non-finite number: such a state is not written.
            GScreenState finite = state;
            // mend() changes the copy only when a number is not finite, so a copy that differs
            // marks a state that is not written.
            finite.mend();
            if (!(finite == state))
                throw CodingError("The state in " + file.string() + " holds a number that is not finite.");
            writer(file, encodeJSON(state));
            std::cout << "persistence writing to: " << file.string() << std::endl;
        } catch (const std::exception& error) {
            // One player's failure neither stops the others nor marks it again; it is written next
            // after its next update.
            logTopic(Topic::playerPersistance, error.what());
        }
    }
}

void PlaybackPersistence::rearm() {
    timer_ = mainQueue().scheduleTimer(passGap, [this] {
        savingEnqueued_ = false;
        scheduleSave();
    });
}

void PlaybackPersistence::removeAll() {
    {
        std::lock_guard lock(store_->mutex);
        store_->states.clear();
        store_->unsaved.clear();
        // A counter rather than a flag, since removals can overlap: each call adds one and its
        // deletion takes it away.
        ++store_->removalsPending;
    }
    auto remove = [store = store_] {
        std::error_code ignored;
        // Errors are ignored: a folder that cannot be deleted leaves its files behind.
        std::filesystem::remove_all(store->folder, ignored);
        std::lock_guard lock(store->mutex);
        // Decremented only after the deletion, so reads refuse files until then.
        --store->removalsPending;
    };
    // After end there is no queue and the deletion runs at once on the main thread.
    if (saveQueue_)
        saveQueue_->add(remove);
    else
        remove();
}

} // namespace tandrel

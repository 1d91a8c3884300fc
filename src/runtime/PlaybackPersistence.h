#pragma once
// The last state each local player received, kept in memory and in one compact JSON file per player
// ("<player identifier>.playerstate" in the folder "PlaybackState" of the staging area), so that
// the player resumes it after a restart. Files are read and written only while "autoResumeEnabled"
// is on. Writes run on a serial background queue: a pass starts 10 ms after the first change of a
// burst, writes each changed player once, and passes start at least a second apart; what the last
// pass did not write is written when the persistence ends.
//
// The main thread never waits on the volume (a frozen cache volume or a share that does not answer
// would stop the screen): the files are read on the same queue, removeAll forgets at once and deletes the
// folder behind the running pass, and the end waits for the passes at most endWait, then logs that the states
// could not be written and lets the stuck pass go; it ends with the process. A pass holds only what it shares
// with the persistence (Store), never the persistence itself.
#include "model/foundation/ScopedObserver.h"
#include "model/foundation/TimerHandle.h"
#include "model/foundation/UserDefaults.h"
#include "model/foundation/WorkQueue.h"
#include "model/records/GScreenState.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tandrel {

class PlaybackPersistence {
public:
    static constexpr const char* autoResumeSetting = "autoResumeEnabled";
    static constexpr const char* folderName = "PlaybackState";
    static constexpr const char* fileExtension = ".playerstate";
    static constexpr std::chrono::milliseconds endWait{5000};

    // Writes `bytes` as the file; throws when it cannot.
    using FileWriter = std::function<void(const std::filesystem::path& file, const std::string& bytes)>;
    static void writeFile(const std::filesystem::path& file, const std::string& bytes);

    // Keeps its files in `stagingFolder`/PlaybackState; the folder is made by the first write.
    explicit PlaybackPersistence(const std::filesystem::path& stagingFolder,
                                 UserDefaults& defaults = UserDefaults::standard(),
                                 FileWriter writer = writeFile);
    // Ends as end() does.
    ~PlaybackPersistence();
    PlaybackPersistence(const PlaybackPersistence&) = delete;
    PlaybackPersistence& operator=(const PlaybackPersistence&) = delete;

    // The process's instance in the player editions; none in the controller edition.
    static PlaybackPersistence* shared();
    static void setShared(PlaybackPersistence* persistence);

    const std::filesystem::path& folder() const;
    std::filesystem::path fileOf(const std::string& playerID) const;

    // Whether a state of the player is kept, told to `kept` on the main thread: at once when memory
    // answers, else once its file was read on the write queue (a start never waits on the volume),
    // the states pushed meanwhile merged on top of the file's. False while auto-resume is off, after
    // a reset, for a missing or undecodable file (the latter logged); never after the end. Main thread.
    void read(const std::string& playerID, std::function<void(bool kept)> kept);
    // The player's state in memory (read() brings a file's there); none while auto-resume is off.
    // Main thread.
    std::optional<GScreenState> state(const std::string& playerID);
    // Merges `state` into the player's kept state and schedules a write. Main thread.
    void update(const GScreenState& state, const std::string& playerID);
    // Forgets every state at once, and deletes the folder after any running pass; no file read
    // before or until then brings a state back. Main thread.
    void removeAll();
    // Waits for a running pass, then writes what changed since (while auto-resume is on) and ends
    // its thread: nothing is written afterwards. Waits at most `wait`. Main thread; also where
    // exit() ends the program in the middle of its run, which destroys nothing of it.
    void end(std::chrono::milliseconds wait = endWait);

private:
    struct Store;
    void scheduleSave();
    void rearm();

    UserDefaults& defaults_;
    const std::shared_ptr<Store> store_;
    bool savingEnqueued_ = false; // main thread
    TimerHandle timer_;
    ScopedObserver defaultsObserver_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::shared_ptr<WorkQueue> saveQueue_ = std::make_shared<WorkQueue>("PlaybackPersistance.saveQueue", 1);
};

} // namespace tandrel

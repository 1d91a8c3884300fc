#include "runtime/PlaybackPersistence.h"

#include "model/foundation/MainQueue.h"
#include "model/foundation/Topic.h"
#include "model/foundation/coding/Coding.h"

#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <vector>

namespace tandrel {

namespace {

PlaybackPersistence* sharedPersistence = nullptr;

constexpr Seconds firstPassDelay{0.010};
constexpr Seconds passGap{0.990};

// Written beside the file and renamed over it, so a crash or power cut in the middle of a write
// leaves the previous state to resume rather than a truncated file.
void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    auto written = file;
    written += ".new";
    std::ofstream stream(written, std::ios::binary | std::ios::trunc);
    stream << bytes;
    stream.close();
    std::error_code error;
    if (stream)
        std::filesystem::rename(written, file, error);
    if (!stream || error) {
        std::filesystem::remove(written, error);
        throw std::runtime_error("The file " + file.string() + " could not be written.");
    }
}

// Runs `task` on `queue` after the work added before it, and returns once it has run.
void runAndWait(WorkQueue& queue, const Task& task) {
    std::promise<void> done;
    queue.add([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

} // namespace

PlaybackPersistence::PlaybackPersistence(const std::filesystem::path& stagingFolder, UserDefaults& defaults)
    : folder_(stagingFolder / folderName), defaults_(defaults) {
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

void PlaybackPersistence::end() {
    if (!saveQueue_)
        return;
    // A state received since the last pass would be lost with the process: written now, after any
    // running pass.
    if (defaults_.boolForKey(autoResumeSetting))
        runAndWait(*saveQueue_, [this] { writeUnsaved(); });
    timer_ = {};
    saveQueue_.reset();
}

PlaybackPersistence* PlaybackPersistence::shared() {
    return sharedPersistence;
}

void PlaybackPersistence::setShared(PlaybackPersistence* persistence) {
    sharedPersistence = persistence;
}

std::filesystem::path PlaybackPersistence::fileOf(const std::string& playerID) const {
    return folder_ / (playerID + fileExtension);
}

std::optional<GScreenState> PlaybackPersistence::state(const std::string& playerID) {
    if (!defaults_.boolForKey(autoResumeSetting))
        return std::nullopt;
    {
        std::lock_guard lock(mutex_);
        if (auto found = states_.find(playerID); found != states_.end())
            return found->second;
    }
    auto file = fileOf(playerID);
    std::cout << "persistence reading from: " << file.string() << std::endl;
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    GScreenState state;
    try {
        state = decodeJSON<GScreenState>(bytes);
    } catch (const std::exception& error) {
        logTopic(Topic::playerPersistance, error.what());
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    states_[playerID] = state;
    return state;
}

void PlaybackPersistence::update(const GScreenState& state, const std::string& playerID) {
    {
        std::lock_guard lock(mutex_);
        auto [entry, added] = states_.try_emplace(playerID, state);
        if (!added)
            entry->second.coalesce(state);
        unsaved_.insert(playerID);
    }
    scheduleSave();
}

void PlaybackPersistence::scheduleSave() {
    if (!defaults_.boolForKey(autoResumeSetting) || savingEnqueued_ || !saveQueue_)
        return;
    {
        std::lock_guard lock(mutex_);
        if (unsaved_.empty())
            return;
    }
    savingEnqueued_ = true;
    timer_ = mainQueue().scheduleTimer(firstPassDelay, [this] { saveQueue_->add([this] { save(); }); });
}

void PlaybackPersistence::save() {
    writeUnsaved();
    mainQueue().post([weak = std::weak_ptr(lifetime_), this] {
        if (weak.lock())
            rearm();
    });
}

void PlaybackPersistence::writeUnsaved() {
    std::vector<std::pair<std::string, GScreenState>> taken;
    {
        std::lock_guard lock(mutex_);
        for (const auto& playerID : unsaved_)
            taken.emplace_back(playerID, states_.at(playerID));
        unsaved_.clear();
    }
    for (const auto& [playerID, state] : taken) {
        auto file = fileOf(playerID);
        try {
            // JSON has no word for a non-finite number: such a state is not written.
            GScreenState finite = state;
            finite.mend();
            if (!(finite == state))
                throw CodingError("The state of " + playerID + " holds a number that is not finite.");
            writeFile(file, encodeJSON(state));
            std::cout << "persistence writing to: " << file.string() << std::endl;
        } catch (const std::exception& error) {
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

void PlaybackPersistence::afterPasses(const Task& task) {
    if (saveQueue_)
        runAndWait(*saveQueue_, task);
    else
        task();
}

void PlaybackPersistence::removeAll() {
    afterPasses([this] {
        {
            std::lock_guard lock(mutex_);
            states_.clear();
            unsaved_.clear();
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    });
}

} // namespace tandrel

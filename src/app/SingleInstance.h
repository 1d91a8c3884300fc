#pragma once
// One running copy per edition and user: a lock file in the user's runtime folder, held for the
// life of the process. A copy that cannot take it shows the alert below and ends with status 0;
// the lock of a copy that died is taken over.
#include "app/Alert.h"

#include <filesystem>
#include <memory>
#include <string>

class QLockFile;

namespace tandrel {

class SingleInstanceLock {
public:
    // Takes "<folder>/<name>.lock" at once, without waiting.
    SingleInstanceLock(const std::filesystem::path& folder, const std::string& name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    bool isHeld() const { return held_; }

private:
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};

// The user's runtime folder (XDG_RUNTIME_DIR, else one Qt makes for the user).
std::filesystem::path runtimeFolder();

Alert singleInstanceAlert(const std::string& productName);

} // namespace tandrel

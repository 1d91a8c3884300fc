#pragma once
// One running copy per edition and user, held two ways for the life of the process:
// - an abstract socket named by the edition and the user's id. The name depends on nothing the
//   environment says (a runtime folder moved or unset is still the same user), the kernel frees it
//   when the holder ends, however it ends, and it belongs to a network namespace: a copy started in
//   another one has a network of its own, with its own ports and players, and runs.
// - a lock on a file in a folder of the user's own (the cache folder that holds the staging area the
//   copy keeps its media in), named by the edition and the network namespace.
// Abstract names carry no owner, so any local user could bind this one first. Only the user's own
// processes hold the lock: a name bound by a process of another user counts as free, and the file
// lock alone decides. Every copy takes the file lock too, so a copy that came while a stranger held
// the name keeps out the copies that come after the stranger left. A file at the lock's place that
// is not the user's own counts as no file lock.
// A copy that cannot take it shows the alert below and ends with status 0.
// TANDREL_TEST_INSTANCE, when set, is added to the name: the copies a test starts keep a lock of
// their own, apart from the user's.
#include "app/Alert.h"

#include <filesystem>
#include <string>

namespace tandrel {

class SingleInstanceLock {
public:
    // Takes the lock for `edition` and this process's user at once, without waiting; the file lock
    // goes into `folder` (made when missing).
    SingleInstanceLock(const std::string& edition, const std::filesystem::path& folder);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    bool isHeld() const { return held_; }

private:
    bool held_ = false;
    int socket_ = -1;
    int file_ = -1;
};

// The abstract socket's name (without its leading NUL) for `edition` and this process's user.
std::string singleInstanceName(const std::string& edition);

Alert singleInstanceAlert(const std::string& productName);

} // namespace tandrel

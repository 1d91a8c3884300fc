#pragma once
// One running copy per edition and user: an abstract socket named by the edition and the user's
// id, bound for the life of the process. The name depends on nothing the environment says (a
// runtime folder moved or unset is still the same user), and the kernel frees it when the holder
// ends, however it ends. Abstract names belong to a network namespace: a copy started in another
// one has a network of its own, with its own ports and players. A copy that cannot take it shows
// the alert below and ends with status 0.
#include "app/Alert.h"

#include <string>

namespace tandrel {

class SingleInstanceLock {
public:
    // Takes the name for `edition` and this process's user at once, without waiting.
    explicit SingleInstanceLock(const std::string& edition);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    bool isHeld() const { return socket_ >= 0; }

private:
    int socket_ = -1;
};

Alert singleInstanceAlert(const std::string& productName);

} // namespace tandrel

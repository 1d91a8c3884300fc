#pragma once

// Coalesced main-queue work: inside a coalescing level, work scheduled from one place (file and
// line) for one object runs once, with the closure scheduled first, when the outermost level ends
// (coalesce) or on the next turn of the main queue (deferToMainQueue), inside a level of its own.
// Outside any level both run the work at once. Levels are opened by compound edits (the scene change). Main
// thread only.

#include "model/foundation/MainQueue.h"
#include "model/foundation/ObjectIdentity.h"

#include "model/foundation/SourcePlace.h"
#include <memory>
#include <string_view>

namespace tandrel {

struct CoalescingTask {
    std::string_view file; // the scheduling place
    unsigned line = 0;
    ObjectIdentity object; // what the work concerns
    Task function;
};

void beginCoalescing();
// Ending a level that was never begun is a programming error. The outermost end runs the pending
// tasks, and then the tasks they schedule, pass after pass; work that keeps rescheduling itself is
// dropped and logged after a bounded number of passes instead of hanging the main thread.
void endCoalescing();
unsigned coalescingDepth();

// `work` must not rely on `object` staying alive, unless scheduled with a shared_ptr, which keeps
// the object alive until the work has run.
void coalesce(ObjectIdentity object, Task work, SourcePlace where = SourcePlace::current());
void deferToMainQueue(ObjectIdentity object, Task work, SourcePlace where = SourcePlace::current());

template <class T>
void coalesce(const std::shared_ptr<T>& object, Task work, SourcePlace where = SourcePlace::current()) {
    coalesce(
        ObjectIdentity(object), [object, work = std::move(work)] { work(); }, where);
}
template <class T>
void deferToMainQueue(const std::shared_ptr<T>& object, Task work,
                      SourcePlace where = SourcePlace::current()) {
    deferToMainQueue(
        ObjectIdentity(object), [object, work = std::move(work)] { work(); }, where);
}

} // namespace tandrel

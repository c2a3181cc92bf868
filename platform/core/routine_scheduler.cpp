/*
 * Runs coroutines and delayed calls from one list of entries ordered by due time. A started
 * routine runs at once up to its first wait, which puts its handle in the list; RunDue later takes
 * it out and resumes it, until it finishes and its frame is destroyed.
 */
#include "platform/core/routine_scheduler.h"

#include <algorithm>

namespace arena {

void WaitSeconds::await_suspend(Routine::Handle handle) const {
    RoutineScheduler& scheduler = *handle.promise().scheduler;
    // The wait counts from the time of the latest RunDue: at 10.0, waiting 2.5 seconds is due at
    // 12.5.
    scheduler.ResumeAt(handle, scheduler.Now() + seconds);
}

void NextFrame::await_suspend(Routine::Handle handle) const {
    RoutineScheduler& scheduler = *handle.promise().scheduler;
    // Already due, but its new sequence number holds it back until the next RunDue.
    scheduler.ResumeAt(handle, scheduler.Now());
}

RoutineScheduler::~RoutineScheduler() {
    for (Entry& entry : m_Entries) {
        if (entry.routine) entry.routine.destroy();
    }
}

void RoutineScheduler::Start(Component& owner, Routine routine) {
    Routine::Handle handle = routine.Release();
    if (!handle) return;
    handle.promise().scheduler = this;
    handle.promise().owner = &owner;
    Resume(handle);
}

void RoutineScheduler::Resume(Routine::Handle handle) {
    handle.resume();
    if (handle.done()) handle.destroy();
}

void RoutineScheduler::Invoke(Component& owner, double due, std::function<void()> action) {
    m_Entries.push_back({&owner, due, m_NextSequence++, {}, std::move(action)});
}

void RoutineScheduler::ResumeAt(Routine::Handle handle, double due) {
    m_Entries.push_back({handle.promise().owner, due, m_NextSequence++, handle, {}});
}

void RoutineScheduler::StopOwner(const Component& owner, bool includeInvokes) {
    std::erase_if(m_Entries, [&](Entry& entry) {
        if (entry.owner != &owner) return false;
        if (entry.routine) {
            entry.routine.destroy();
            return true;
        }
        return includeInvokes;
    });
}

void RoutineScheduler::RunDue(double now) {
    m_Now = now;
    // Without this cutoff, a routine looping on NextFrame would be resumed forever within one
    // call.
    const std::uint64_t cutoff = m_NextSequence;
    for (;;) {
        // Earliest due first, then in scheduling order; entries added while running wait for
        // the next call.
        auto next = m_Entries.end();
        for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
            if (it->sequence >= cutoff || it->due > now) continue;
            if (next == m_Entries.end() || it->due < next->due ||
                (it->due == next->due && it->sequence < next->sequence)) {
                next = it;
            }
        }
        if (next == m_Entries.end()) return;
        // The entry leaves the list before it runs, since running it may add or drop entries and
        // so invalidate iterators. The search starts afresh for the same reason.
        Entry entry = std::move(*next);
        m_Entries.erase(next);
        if (entry.routine) {
            Resume(entry.routine);
        } else {
            entry.action();
        }
    }
}

}  // namespace arena

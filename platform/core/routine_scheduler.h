#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/routine.h"

namespace arena {

class Component;

// Holds suspended routines and delayed calls with the game time at which they are due.
class RoutineScheduler {
public:
    RoutineScheduler() = default;
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;
    ~RoutineScheduler();

    void Start(Component& owner, Routine routine);
    void Invoke(Component& owner, double due, std::function<void()> action);
    void ResumeAt(Routine::Handle handle, double due);
    // Drops the owner's routines; delayed calls are dropped too when includeInvokes is set.
    void StopOwner(const Component& owner, bool includeInvokes);
    // Runs everything due at or before now that was scheduled before this call.
    void RunDue(double now);
    double Now() const { return m_Now; }
    std::size_t PendingCount() const { return m_Entries.size(); }

private:
    struct Entry {
        const Component* owner;
        double due;
        std::uint64_t sequence;
        Routine::Handle routine;
        std::function<void()> action;
    };
    void Resume(Routine::Handle handle);

    std::vector<Entry> m_Entries;
    std::uint64_t m_NextSequence = 0;
    double m_Now = 0.0;
};

}  // namespace arena

/*
 * Defines the coroutine type for timed work and the two things it can wait for. A Routine owns its
 * coroutine frame until Release hands it to the scheduler, and each wait passes the suspended
 * handle back to the scheduler stored in the promise.
 */
#pragma once

#include <coroutine>
#include <exception>
#include <utility>

namespace arena {

class RoutineScheduler;
class Component;

// A timed routine: a coroutine that waits with `co_await WaitSeconds{n}` or
// `co_await NextFrame{}` and is resumed by the frame loop.
class Routine {
public:
    struct promise_type {
        RoutineScheduler* scheduler = nullptr;
        Component* owner = nullptr;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        // The body does not run on creation, which leaves time to fill in scheduler and owner
        // before its first wait needs them.
        std::suspend_always initial_suspend() noexcept { return {}; }
        // Stopping at the end keeps the frame alive, so the scheduler can ask done() and then
        // destroy it.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept : m_Handle(std::exchange(other.m_Handle, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (m_Handle) m_Handle.destroy();
            m_Handle = std::exchange(other.m_Handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (m_Handle) m_Handle.destroy();
    }

    // The caller must destroy the returned handle; this object is left empty.
    Handle Release() { return std::exchange(m_Handle, {}); }

private:
    explicit Routine(Handle handle) : m_Handle(handle) {}
    Handle m_Handle;
};

struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const;
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const;
    void await_resume() const noexcept {}
};

}  // namespace arena

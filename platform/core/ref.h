#pragma once

#include <memory>

namespace arena {

// A weak reference to a scene object or a component: it reads as null once the object has
// been destroyed, so holders never touch a dead object.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target, std::weak_ptr<const void> alive) : m_Target(target), m_Alive(std::move(alive)) {}

    T* Get() const { return m_Alive.expired() ? nullptr : m_Target; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const T* other) const { return Get() == other; }
    // Whether it was made for target, alive or not: tells that it was not pointed elsewhere
    // without reading the liveness of either.
    bool MadeFor(const T* target) const { return m_Target == target; }
    void Reset() { *this = Ref(); }

private:
    T* m_Target = nullptr;
    std::weak_ptr<const void> m_Alive;
};

}  // namespace arena

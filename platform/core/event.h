#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace arena {

// A handle that ends its subscription when it goes, or when Cancel is called. It is safe to
// outlive the event it came from: cancelling then does nothing.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_Cancel(std::move(cancel)) {}
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept : m_Cancel(std::exchange(other.m_Cancel, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            Cancel();
            m_Cancel = std::exchange(other.m_Cancel, nullptr);
        }
        return *this;
    }
    ~Subscription() { Cancel(); }

    void Cancel() {
        if (auto cancel = std::exchange(m_Cancel, nullptr)) cancel();
    }
    bool Active() const { return static_cast<bool>(m_Cancel); }

private:
    std::function<void()> m_Cancel;
};

// A multicast notification: subscribers are called in the order they subscribed.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Token = std::uint64_t;

    Event() = default;
    // A copy has the same subscribers but its own list; subscriptions keep to the original.
    Event(const Event& other) : m_State(std::make_shared<State>(*other.m_State)) {}
    Event& operator=(const Event& other) {
        if (this != &other) m_State = std::make_shared<State>(*other.m_State);
        return *this;
    }
    // A move takes the subscribers and their subscriptions along; the source is left empty.
    Event(Event&& other) : m_State(std::exchange(other.m_State, std::make_shared<State>())) {}
    Event& operator=(Event&& other) {
        if (this != &other) m_State = std::exchange(other.m_State, std::make_shared<State>());
        return *this;
    }

    Token Subscribe(Handler handler) {
        m_State->handlers.push_back({++m_State->lastToken, std::move(handler)});
        return m_State->lastToken;
    }

    // The subscription ends when the returned handle goes.
    [[nodiscard]] Subscription Listen(Handler handler) {
        const Token token = Subscribe(std::move(handler));
        return Subscription([weak = std::weak_ptr<State>(m_State), token] {
            if (const auto state = weak.lock()) state->Remove(token);
        });
    }

    void Unsubscribe(Token token) { m_State->Remove(token); }

    void Clear() { m_State->handlers.clear(); }
    bool HasSubscribers() const { return !m_State->handlers.empty(); }
    std::size_t SubscriberCount() const { return m_State->handlers.size(); }

    // A copy is invoked, so a handler may subscribe or unsubscribe while it runs.
    void Invoke(Args... args) const {
        const auto handlers = m_State->handlers;
        for (const Entry& entry : handlers) {
            entry.handler(args...);
        }
    }

private:
    struct Entry {
        Token token;
        Handler handler;
    };
    // Shared with the subscriptions' weak references, so a subscription may outlive the event.
    struct State {
        std::vector<Entry> handlers;
        Token lastToken = 0;
        void Remove(Token token) {
            std::erase_if(handlers, [token](const Entry& entry) { return entry.token == token; });
        }
    };
    std::shared_ptr<State> m_State = std::make_shared<State>();
};

}  // namespace arena

#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace arena {

// A multicast notification: subscribers are called in the order they subscribed.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Token = std::uint64_t;

    Token Subscribe(Handler handler) {
        m_Handlers.push_back({++m_LastToken, std::move(handler)});
        return m_LastToken;
    }

    void Unsubscribe(Token token) {
        std::erase_if(m_Handlers, [token](const Entry& entry) { return entry.token == token; });
    }

    void Clear() { m_Handlers.clear(); }
    bool HasSubscribers() const { return !m_Handlers.empty(); }
    std::size_t SubscriberCount() const { return m_Handlers.size(); }

    // A copy is invoked, so a handler may subscribe or unsubscribe while it runs.
    void Invoke(Args... args) const {
        const auto handlers = m_Handlers;
        for (const Entry& entry : handlers) {
            entry.handler(args...);
        }
    }

private:
    struct Entry {
        Token token;
        Handler handler;
    };
    std::vector<Entry> m_Handlers;
    Token m_LastToken = 0;
};

}  // namespace arena

#pragma once

#include <cstdint>
#include <functional>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "platform/core/scene_object.h"
#include "platform/net/net_ids.h"
#include "platform/net/payload_reader.h"
#include "platform/net/remote_call_id.h"

namespace arena {

enum class RemoteCallKind { Server, Client };

// Who sent a call that is being handled.
struct RemoteCallContext {
    ClientId senderClientId = kServerClientId;
};

enum class RemoteCallResult { Handled, MissingComponent, BadPayload };

// The engine's table message id -> handler (reach it with engine.PerEngine<RemoteCallTable>()).
// A handler decodes the whole payload before it runs, so a short or long message changes
// nothing. Registering an id again replaces its entry.
class RemoteCallTable {
public:
    using Invoke = std::function<RemoteCallResult(SceneObject&, PayloadReader&, const RemoteCallContext&)>;

    struct Entry {
        RemoteCallKind kind = RemoteCallKind::Server;
        bool requireOwnership = false;
        // std::tuple of the parameter types, checked when a call is sent.
        std::type_index signature = typeid(void);
        Invoke invoke;
    };

    // handler(T&, Args...) or handler(T&, const RemoteCallContext&, Args...), T being the
    // component on the call's object that carries the call.
    template <class T, class... Args, class F>
    void RegisterServerRpc(std::uint32_t messageId, bool requireOwnership, F handler) {
        Add<T, Args...>(messageId, RemoteCallKind::Server, requireOwnership, std::move(handler));
    }
    template <class T, class... Args, class F>
    void RegisterClientRpc(std::uint32_t messageId, F handler) {
        Add<T, Args...>(messageId, RemoteCallKind::Client, false, std::move(handler));
    }
    template <class T, class... Params>
    void RegisterServerRpc(std::uint32_t messageId, bool requireOwnership, void (T::*method)(Params...)) {
        Add<T, std::decay_t<Params>...>(messageId, RemoteCallKind::Server, requireOwnership,
                                        [method](T& self, std::decay_t<Params>... args) { (self.*method)(args...); });
    }
    template <class T, class... Params>
    void RegisterClientRpc(std::uint32_t messageId, void (T::*method)(Params...)) {
        Add<T, std::decay_t<Params>...>(messageId, RemoteCallKind::Client, false,
                                        [method](T& self, std::decay_t<Params>... args) { (self.*method)(args...); });
    }

    const Entry* Find(std::uint32_t messageId) const;
    bool Contains(std::uint32_t messageId) const { return Find(messageId) != nullptr; }

private:
    template <class T, class... Args, class F>
    void Add(std::uint32_t messageId, RemoteCallKind kind, bool requireOwnership, F handler) {
        Entry entry;
        entry.kind = kind;
        entry.requireOwnership = requireOwnership;
        entry.signature = typeid(std::tuple<Args...>);
        entry.invoke = [handler = std::move(handler)](SceneObject& object, PayloadReader& reader,
                                                      const RemoteCallContext& context) {
            T* target = object.GetComponent<T>();
            if (target == nullptr) return RemoteCallResult::MissingComponent;
            std::tuple<Args...> values;
            const bool decoded = std::apply([&reader](auto&... value) { return (reader.Read(value) && ... && true); },
                                            values);
            if (!decoded || !reader.AtEnd()) return RemoteCallResult::BadPayload;
            std::apply(
                [&](auto&... value) {
                    if constexpr (std::is_invocable_v<const F&, T&, const RemoteCallContext&, Args&...>) {
                        handler(*target, context, value...);
                    } else {
                        handler(*target, value...);
                    }
                },
                values);
            return RemoteCallResult::Handled;
        };
        m_Entries.insert_or_assign(messageId, std::move(entry));
    }

    std::unordered_map<std::uint32_t, Entry> m_Entries;
};

}  // namespace arena

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/net/net_ids.h"
#include "platform/net/payload_reader.h"
#include "platform/net/remote_call_id.h"

namespace arena {

class Log;

enum class RemoteCallKind { Server, Client };

// Who sent a call that is being handled.
struct RemoteCallContext {
    ClientId senderClientId = kServerClientId;
};

enum class RemoteCallResult { Handled, MissingComponent, BadPayload };

// The engine's table message id -> handler (reach it with engine.PerEngine<RemoteCallTable>()).
// A handler decodes the whole payload before it runs, so a short or long message changes
// nothing.
//
// An id names one call: a second registration of a taken id is refused, the first entry stays
// and the refusal goes to the log the table reports to (see ReportTo). Replacing a handler is
// a deliberate act of its own (ReplaceServerRpc / ReplaceClientRpc, how a test puts a
// recording handler in front of a call), allowed only for the same call: same component,
// kind, ownership rule and parameters.
class RemoteCallTable {
public:
    using Invoke = std::function<RemoteCallResult(SceneObject&, PayloadReader&, const RemoteCallContext&)>;

    struct Entry {
        RemoteCallKind kind = RemoteCallKind::Server;
        bool requireOwnership = false;
        // std::tuple of the parameter types, checked when a call is sent.
        std::type_index signature = typeid(void);
        // The component that carries the call.
        std::type_index component = typeid(void);
        // Empty when registered under a bare number.
        std::string name;
        // The call's short code on the wire, 0 for none.
        std::uint8_t code = 0;
        Invoke invoke;
    };

    // handler(T&, Args...) or handler(T&, const RemoteCallContext&, Args...), T being the
    // component on the call's object that carries the call.
    template <class T, class... Args, class F>
    void RegisterServerRpc(const RemoteCallId& call, bool requireOwnership, F handler) {
        Add(call, false, MakeEntry<T, Args...>(RemoteCallKind::Server, requireOwnership, std::move(handler)));
    }
    template <class T, class... Args, class F>
    void RegisterClientRpc(const RemoteCallId& call, F handler) {
        Add(call, false, MakeEntry<T, Args...>(RemoteCallKind::Client, false, std::move(handler)));
    }
    template <class T, class... Params>
    void RegisterServerRpc(const RemoteCallId& call, bool requireOwnership, void (T::*method)(Params...)) {
        Add(call, false, MakeMethodEntry(RemoteCallKind::Server, requireOwnership, method));
    }
    template <class T, class... Params>
    void RegisterClientRpc(const RemoteCallId& call, void (T::*method)(Params...)) {
        Add(call, false, MakeMethodEntry(RemoteCallKind::Client, false, method));
    }

    template <class T, class... Args, class F>
    void RegisterServerRpc(std::uint32_t messageId, bool requireOwnership, F handler) {
        Add(Bare(messageId), false,
            MakeEntry<T, Args...>(RemoteCallKind::Server, requireOwnership, std::move(handler)));
    }
    template <class T, class... Args, class F>
    void RegisterClientRpc(std::uint32_t messageId, F handler) {
        Add(Bare(messageId), false, MakeEntry<T, Args...>(RemoteCallKind::Client, false, std::move(handler)));
    }
    template <class T, class... Params>
    void RegisterServerRpc(std::uint32_t messageId, bool requireOwnership, void (T::*method)(Params...)) {
        Add(Bare(messageId), false, MakeMethodEntry(RemoteCallKind::Server, requireOwnership, method));
    }
    template <class T, class... Params>
    void RegisterClientRpc(std::uint32_t messageId, void (T::*method)(Params...)) {
        Add(Bare(messageId), false, MakeMethodEntry(RemoteCallKind::Client, false, method));
    }

    // The registered call's handler gives way to this one; refused (and logged) when the id
    // holds no call of this shape.
    template <class T, class... Args, class F>
    void ReplaceServerRpc(std::uint32_t messageId, bool requireOwnership, F handler) {
        Add(Bare(messageId), true, MakeEntry<T, Args...>(RemoteCallKind::Server, requireOwnership, std::move(handler)));
    }
    template <class T, class... Args, class F>
    void ReplaceClientRpc(std::uint32_t messageId, F handler) {
        Add(Bare(messageId), true, MakeEntry<T, Args...>(RemoteCallKind::Client, false, std::move(handler)));
    }

    const Entry* Find(std::uint32_t messageId) const;
    // The message id of the registered call with this short code, or none.
    std::optional<std::uint32_t> IdOfCode(std::uint8_t code) const;
    bool Contains(std::uint32_t messageId) const { return Find(messageId) != nullptr; }
    // The id for log lines, with the call's name when it was registered with one.
    std::string Describe(std::uint32_t messageId) const;

    // The refusals so far, in order.
    const std::vector<std::string>& Refusals() const { return m_Refusals; }
    // Writes the refusals so far to log as errors, and every later one as it happens. The
    // engine's network runtime reports the table to the engine's log when it is created.
    void ReportTo(Log& log);

private:
    template <class T, class... Args, class F>
    static Entry MakeEntry(RemoteCallKind kind, bool requireOwnership, F handler) {
        Entry entry;
        entry.kind = kind;
        entry.requireOwnership = requireOwnership;
        entry.signature = typeid(std::tuple<Args...>);
        entry.component = typeid(T);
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
        return entry;
    }
    template <class T, class... Params>
    static Entry MakeMethodEntry(RemoteCallKind kind, bool requireOwnership, void (T::*method)(Params...)) {
        return MakeEntry<T, std::decay_t<Params>...>(
            kind, requireOwnership, [method](T& self, std::decay_t<Params>... args) { (self.*method)(args...); });
    }

    void Add(const RemoteCallId& call, bool replace, Entry entry);
    // A call registered under a bare number: no name, no code.
    static RemoteCallId Bare(std::uint32_t messageId) { return RemoteCallId{messageId, {}, 0}; }
    void Refuse(std::string line);

    std::unordered_map<std::uint32_t, Entry> m_Entries;
    std::unordered_map<std::uint8_t, std::uint32_t> m_IdsByCode;
    std::vector<std::string> m_Refusals;
    Log* m_Log = nullptr;
};

}  // namespace arena

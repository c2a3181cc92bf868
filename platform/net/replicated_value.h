#pragma once

#include <cstdint>
#include <utility>

#include "platform/core/event.h"
#include "platform/net/fixed_text32.h"
#include "platform/net/payload_reader.h"
#include "platform/net/payload_writer.h"

namespace arena {

class NetComponent;

// The untyped side of a replicated value, through which its component sends and receives it.
class ReplicatedValueBase {
public:
    explicit ReplicatedValueBase(NetComponent& owner);
    ReplicatedValueBase(const ReplicatedValueBase&) = delete;
    ReplicatedValueBase& operator=(const ReplicatedValueBase&) = delete;
    virtual ~ReplicatedValueBase() = default;

    virtual void WriteValue(PayloadWriter& writer) const = 0;
    // Reads one value; with wholeMessage the reader must end right after it. Nothing changes
    // when the bytes do not decode. notify raises the change notification on a real change.
    virtual bool ReadValue(PayloadReader& reader, bool wholeMessage, bool notify) = 0;
    // Raises the change notification (default, value) when the value is not its default.
    virtual void NotifyIfNotDefault() = 0;

protected:
    // Writes are the server's; before the object is spawned any peer may set its own copy.
    bool MayWrite() const;
    void Publish() const;

private:
    NetComponent& m_Owner;
    std::uint16_t m_Index;
};

// A value of a networked component that the server writes and every peer reads. Its change
// notification (previous, current) runs on every copy, the server's included, and only when
// the value really changes. Supported types: std::int32_t, bool, FixedText32.
template <class T>
class ReplicatedValue : public ReplicatedValueBase {
public:
    ReplicatedValue(NetComponent& owner, T initial)
        : ReplicatedValueBase(owner), m_Default(initial), m_Value(std::move(initial)) {}

    const T& Value() const { return m_Value; }

    // Ignored on a client once the object is spawned: the server's copy is the one that counts.
    void SetValue(const T& value) {
        if (!MayWrite() || value == m_Value) return;
        const T previous = m_Value;
        m_Value = value;
        Publish();
        onValueChanged.Invoke(previous, m_Value);
    }

    void WriteValue(PayloadWriter& writer) const override { writer.Write(m_Value); }

    bool ReadValue(PayloadReader& reader, bool wholeMessage, bool notify) override {
        T received{};
        if (!reader.Read(received) || (wholeMessage && !reader.AtEnd())) return false;
        if (received == m_Value) return true;
        const T previous = m_Value;
        m_Value = std::move(received);
        if (notify) onValueChanged.Invoke(previous, m_Value);
        return true;
    }

    void NotifyIfNotDefault() override {
        if (m_Value == m_Default) return;
        const T current = m_Value;
        onValueChanged.Invoke(m_Default, current);
    }

    Event<const T&, const T&> onValueChanged;

private:
    T m_Default;
    T m_Value;
};

}  // namespace arena

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/net/fixed_text32.h"

namespace arena {

// Writes remote-call payloads and protocol messages: raw little-endian scalars, bool as one
// byte, a vector as 12 bytes x, y, z; a text or an array as a presence byte (1 or 0) followed,
// when present, by a 32-bit count and the elements (UTF-16 code units for text).
class PayloadWriter {
public:
    void WriteByte(std::uint8_t value) { m_Bytes.push_back(value); }
    void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
    void WriteUInt16(std::uint16_t value) { WriteLittleEndian(value, 2); }
    void WriteInt32(std::int32_t value) { WriteLittleEndian(static_cast<std::uint32_t>(value), 4); }
    void WriteUInt32(std::uint32_t value) { WriteLittleEndian(value, 4); }
    void WriteUInt64(std::uint64_t value) { WriteLittleEndian(value, 8); }
    void WriteFloat(float value);
    void WriteVector3(const glm::vec3& value);
    void WriteQuaternion(const glm::quat& value);
    // Seven bits a byte, low first: small ids cost one byte.
    void WriteVarUInt(std::uint64_t value);
    // Present text: presence byte 1, count of UTF-16 code units, the units.
    void WriteText(std::string_view utf8);
    void WriteOptionalText(const std::optional<std::string>& utf8);
    // Text without presence byte: the count of UTF-16 code units and the units.
    void WriteCountedText(std::string_view utf8);
    // Length byte and the bytes: how replicated fixed texts travel.
    void WriteFixedText(const FixedText32& text);
    // 16-bit length and UTF-8 bytes, for protocol names (scenes, animator parameters).
    void WriteName(std::string_view name);
    void WriteBytes(std::span<const std::uint8_t> bytes);

    template <class T>
    void Write(const T& value);

    const std::vector<std::uint8_t>& Bytes() const { return m_Bytes; }
    std::vector<std::uint8_t> Take() { return std::move(m_Bytes); }
    std::size_t Size() const { return m_Bytes.size(); }

private:
    void WriteLittleEndian(std::uint64_t value, int byteCount);

    std::vector<std::uint8_t> m_Bytes;
};

// Arrays travel as std::vector (always present) or std::optional<std::vector> (may be absent).
template <class T>
struct PayloadArray {
    static constexpr bool kIsArray = false;
};
template <class E>
struct PayloadArray<std::vector<E>> {
    static constexpr bool kIsArray = true;
    static constexpr bool kOptional = false;
    using Element = E;
};
template <class E>
struct PayloadArray<std::optional<std::vector<E>>> {
    static constexpr bool kIsArray = true;
    static constexpr bool kOptional = true;
    using Element = E;
};

// The parameter types a remote call may carry.
template <class T>
constexpr bool kIsPayloadScalar =
    std::is_same_v<T, bool> || std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t> ||
    std::is_same_v<T, std::uint64_t> || std::is_same_v<T, float> || std::is_same_v<T, glm::vec3>;

template <class T>
void PayloadWriter::Write(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        WriteBool(value);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        WriteInt32(value);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        WriteUInt32(value);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        WriteUInt64(value);
    } else if constexpr (std::is_same_v<T, float>) {
        WriteFloat(value);
    } else if constexpr (std::is_same_v<T, glm::vec3>) {
        WriteVector3(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        WriteText(value);
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        WriteOptionalText(value);
    } else if constexpr (std::is_same_v<T, FixedText32>) {
        WriteFixedText(value);
    } else if constexpr (PayloadArray<T>::kIsArray) {
        static_assert(kIsPayloadScalar<typename PayloadArray<T>::Element>, "array elements must be scalars or vectors");
        if constexpr (PayloadArray<T>::kOptional) {
            if (!value) {
                WriteBool(false);
            } else {
                Write(*value);
            }
        } else {
            WriteBool(true);
            WriteUInt32(static_cast<std::uint32_t>(value.size()));
            for (const auto& element : value) Write(element);
        }
    } else {
        static_assert(sizeof(T) == 0, "type cannot travel in a payload");
    }
}

}  // namespace arena

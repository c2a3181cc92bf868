#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/net/fixed_text32.h"
#include "platform/net/payload_writer.h"

namespace arena {

// Reads what PayloadWriter wrote, trusting nothing: every read checks the bytes left first,
// and a count is checked against them before anything is allocated. After the first failed
// read every further read fails too, so a caller may read a whole record and check once.
class PayloadReader {
public:
    explicit PayloadReader(std::span<const std::uint8_t> bytes) : m_Bytes(bytes) {}

    bool ReadByte(std::uint8_t& out);
    // Only 0 and 1 are bools; anything else marks the message as malformed.
    bool ReadBool(bool& out);
    bool ReadUInt16(std::uint16_t& out);
    bool ReadInt32(std::int32_t& out);
    bool ReadUInt32(std::uint32_t& out);
    bool ReadUInt64(std::uint64_t& out);
    bool ReadFloat(float& out);
    bool ReadVector3(glm::vec3& out);
    bool ReadQuaternion(glm::quat& out);
    bool ReadVarUInt(std::uint64_t& out);
    // An absent text reads as an empty one.
    bool ReadText(std::string& out);
    bool ReadOptionalText(std::optional<std::string>& out);
    // A text without presence byte: the 32-bit count of UTF-16 code units and the units.
    bool ReadCountedText(std::string& out);
    bool ReadFixedText(FixedText32& out);
    bool ReadName(std::string& out);
    bool ReadBytes(std::size_t count, std::span<const std::uint8_t>& out);

    template <class T>
    bool Read(T& out);

    std::size_t Remaining() const { return m_Failed ? 0 : m_Bytes.size() - m_Offset; }
    bool AtEnd() const { return !m_Failed && m_Offset == m_Bytes.size(); }
    bool Failed() const { return m_Failed; }
    // Marks the read as failed from outside, for a value that decoded but makes no sense.
    bool Fail() {
        m_Failed = true;
        return false;
    }

private:
    bool Take(std::size_t count, const std::uint8_t*& at);
    bool ReadLittleEndian(int byteCount, std::uint64_t& out);
    // Presence byte and count of a text or array whose elements are elementSize bytes each.
    bool ReadCount(std::size_t elementSize, bool& present, std::uint32_t& count);
    bool ReadElementCount(std::size_t elementSize, std::uint32_t& count);

    template <class E>
    static constexpr std::size_t WireSize() {
        if constexpr (std::is_same_v<E, bool>) return 1;
        else if constexpr (std::is_same_v<E, glm::vec3>) return 12;
        else if constexpr (std::is_same_v<E, std::uint64_t>) return 8;
        else return 4;
    }

    std::span<const std::uint8_t> m_Bytes;
    std::size_t m_Offset = 0;
    bool m_Failed = false;
};

template <class T>
bool PayloadReader::Read(T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        return ReadBool(out);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return ReadInt32(out);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return ReadUInt32(out);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return ReadUInt64(out);
    } else if constexpr (std::is_same_v<T, float>) {
        return ReadFloat(out);
    } else if constexpr (std::is_same_v<T, glm::vec3>) {
        return ReadVector3(out);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return ReadText(out);
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        return ReadOptionalText(out);
    } else if constexpr (std::is_same_v<T, FixedText32>) {
        return ReadFixedText(out);
    } else if constexpr (PayloadArray<T>::kIsArray) {
        using Element = typename PayloadArray<T>::Element;
        static_assert(kIsPayloadScalar<Element>, "array elements must be scalars or vectors");
        bool present = false;
        std::uint32_t count = 0;
        if (!ReadCount(WireSize<Element>(), present, count)) return false;
        std::vector<Element> elements;
        elements.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            Element element{};
            if (!Read(element)) return false;
            elements.push_back(element);
        }
        if constexpr (!PayloadArray<T>::kOptional) {
            out = std::move(elements);
        } else if (present) {
            out = std::move(elements);
        } else {
            out.reset();
        }
        return true;
    } else {
        static_assert(sizeof(T) == 0, "type cannot travel in a payload");
        return false;
    }
}

}  // namespace arena

/*
 * Encodes values by appending to one growing byte vector; nothing already written is changed.
 * Multi-byte scalars pass through WriteLittleEndian, and vectors, quaternions and texts are built
 * from the smaller writes. The order of calls is the layout.
 */
#include "platform/net/payload_writer.h"

#include <bit>

#include "platform/core/utf16.h"

namespace arena {

// The cast keeps the low eight bits of each shifted value, so 0x1234 in two bytes goes out as 34
// 12 (hex).
void PayloadWriter::WriteLittleEndian(std::uint64_t value, int byteCount) {
    for (int i = 0; i < byteCount; ++i) m_Bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PayloadWriter::WriteFloat(float value) { WriteUInt32(std::bit_cast<std::uint32_t>(value)); }

void PayloadWriter::WriteVector3(const glm::vec3& value) {
    WriteFloat(value.x);
    WriteFloat(value.y);
    WriteFloat(value.z);
}

void PayloadWriter::WriteQuaternion(const glm::quat& value) {
    WriteFloat(value.x);
    WriteFloat(value.y);
    WriteFloat(value.z);
    WriteFloat(value.w);
}

// 300 goes out as AC 02 (hex). This gives the shortest form, the only one ReadVarUInt accepts.
void PayloadWriter::WriteVarUInt(std::uint64_t value) {
    while (value >= 0x80) {
        WriteByte(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    WriteByte(static_cast<std::uint8_t>(value));
}

void PayloadWriter::WriteText(std::string_view utf8) {
    WriteBool(true);
    WriteCountedText(utf8);
}

void PayloadWriter::WriteCountedText(std::string_view utf8) {
    // Converted first because the count is in UTF-16 units, not in bytes: a character outside the
    // basic plane counts as two.
    const std::u16string units = Utf8ToUtf16(utf8);
    WriteUInt32(static_cast<std::uint32_t>(units.size()));
    for (const char16_t unit : units) WriteUInt16(unit);
}

void PayloadWriter::WriteOptionalText(const std::optional<std::string>& utf8) {
    if (!utf8) {
        WriteBool(false);
        return;
    }
    WriteText(*utf8);
}

void PayloadWriter::WriteFixedText(const FixedText32& text) {
    WriteByte(static_cast<std::uint8_t>(text.Length()));
    for (const char c : text.View()) WriteByte(static_cast<std::uint8_t>(c));
}

void PayloadWriter::WriteName(std::string_view name) {
    // Cut to 65535 bytes, the most the 16-bit length can state.
    const std::string_view kept = name.substr(0, 0xFFFF);
    WriteUInt16(static_cast<std::uint16_t>(kept.size()));
    for (const char c : kept) WriteByte(static_cast<std::uint8_t>(c));
}

// No length is written, so the reading side must already know the count.
void PayloadWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
    m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
}

}  // namespace arena

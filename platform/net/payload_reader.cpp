/*
 * Decodes a byte message by moving one offset forward over a span that the reader does not own.
 * Every read ends up in Take, which checks the bounds and advances; scalars reach it through
 * ReadLittleEndian, and texts read a count or length first and then their contents. The bytes
 * carry no type tags, so reads must follow the order of the writes.
 */
#include "platform/net/payload_reader.h"

#include <bit>

#include "platform/core/utf16.h"

namespace arena {

// The offset never passes the end, so the subtraction cannot wrap, while adding count to the
// offset could. With 10 bytes and offset 8, a count of 3 exceeds the 2 left: the read fails and
// the offset stays.
bool PayloadReader::Take(std::size_t count, const std::uint8_t*& at) {
    if (m_Failed || count > m_Bytes.size() - m_Offset) return Fail();
    at = m_Bytes.data() + m_Offset;
    m_Offset += count;
    return true;
}

bool PayloadReader::ReadLittleEndian(int byteCount, std::uint64_t& out) {
    const std::uint8_t* at = nullptr;
    if (!Take(static_cast<std::size_t>(byteCount), at)) return false;
    out = 0;
    // Each byte is widened to 64 bits before the shift, because shifts reach 56 for eight bytes.
    // Bytes 34 12 (hex) give 0x1234 whatever the host's byte order.
    for (int i = 0; i < byteCount; ++i) out |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return true;
}

bool PayloadReader::ReadByte(std::uint8_t& out) {
    std::uint64_t value = 0;
    if (!ReadLittleEndian(1, value)) return false;
    out = static_cast<std::uint8_t>(value);
    return true;
}

bool PayloadReader::ReadBool(bool& out) {
    std::uint8_t value = 0;
    if (!ReadByte(value)) return false;
    if (value > 1) return Fail();
    out = value == 1;
    return true;
}

bool PayloadReader::ReadUInt16(std::uint16_t& out) {
    std::uint64_t value = 0;
    if (!ReadLittleEndian(2, value)) return false;
    out = static_cast<std::uint16_t>(value);
    return true;
}

bool PayloadReader::ReadInt32(std::int32_t& out) {
    std::uint32_t value = 0;
    if (!ReadUInt32(value)) return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

bool PayloadReader::ReadUInt32(std::uint32_t& out) {
    std::uint64_t value = 0;
    if (!ReadLittleEndian(4, value)) return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

bool PayloadReader::ReadUInt64(std::uint64_t& out) { return ReadLittleEndian(8, out); }

bool PayloadReader::ReadFloat(float& out) {
    std::uint32_t bits = 0;
    if (!ReadUInt32(bits)) return false;
    // The bits are taken over unchanged, so NaN and infinity decode successfully; a caller that
    // needs finite numbers has to check.
    out = std::bit_cast<float>(bits);
    return true;
}

// Stops at the first component that fails, so out may then be partly overwritten.
bool PayloadReader::ReadVector3(glm::vec3& out) { return ReadFloat(out.x) && ReadFloat(out.y) && ReadFloat(out.z); }

bool PayloadReader::ReadQuaternion(glm::quat& out) {
    return ReadFloat(out.x) && ReadFloat(out.y) && ReadFloat(out.z) && ReadFloat(out.w);
}

// Each byte adds seven bits, low group first, and its top bit says that another follows: AC 02
// (hex) gives 44 + (2 << 7) = 300.
bool PayloadReader::ReadVarUInt(std::uint64_t& out) {
    out = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        std::uint8_t byte = 0;
        if (!ReadByte(byte)) return false;
        // Each value has one spelling: no bits beyond 64 and no zero groups at the end.
        if (shift == 63 && byte > 1) return Fail();
        // A lone zero byte is the value 0, but 80 00 (hex) would spell it a second time and is
        // refused.
        if (byte == 0 && shift > 0) return Fail();
        out |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return true;
    }
    return Fail();
}

// An absent value succeeds with count 0, so only present tells it from an empty one.
bool PayloadReader::ReadCount(std::size_t elementSize, bool& present, std::uint32_t& count) {
    if (!ReadBool(present)) return false;
    count = 0;
    return !present || ReadElementCount(elementSize, count);
}

// The elements are measured against what is left after the count itself: 5 elements of 4 bytes
// need 20, so 19 fail.
bool PayloadReader::ReadElementCount(std::size_t elementSize, std::uint32_t& count) {
    if (!ReadUInt32(count)) return false;
    // Checked in 64 bits so a huge count cannot wrap around.
    if (static_cast<std::uint64_t>(count) * elementSize > Remaining()) return Fail();
    return true;
}

bool PayloadReader::ReadCountedText(std::string& out) {
    std::uint32_t count = 0;
    if (!ReadElementCount(2, count)) return false;
    // The count has passed the check, so this allocation is bounded by the bytes left in the
    // message.
    std::u16string units(count, u'\0');
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t unit = 0;
        if (!ReadUInt16(unit)) return false;
        units[i] = static_cast<char16_t>(unit);
    }
    out = Utf16ToUtf8(units);
    return true;
}

bool PayloadReader::ReadOptionalText(std::optional<std::string>& out) {
    bool present = false;
    if (!ReadBool(present)) return false;
    if (!present) {
        out.reset();
        return true;
    }
    std::string text;
    if (!ReadCountedText(text)) return false;
    out = std::move(text);
    return true;
}

bool PayloadReader::ReadText(std::string& out) {
    std::optional<std::string> text;
    if (!ReadOptionalText(text)) return false;
    out = text.value_or(std::string());
    return true;
}

bool PayloadReader::ReadFixedText(FixedText32& out) {
    std::uint8_t length = 0;
    if (!ReadByte(length)) return false;
    // Checked before the bytes are taken, so a longer text fails the read instead of being cut.
    if (length > FixedText32::kCapacity) return Fail();
    std::span<const std::uint8_t> bytes;
    if (!ReadBytes(length, bytes)) return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    out = FixedText32(text);
    return true;
}

// The length counts bytes, which are copied as they stand without a check that they are valid
// UTF-8.
bool PayloadReader::ReadName(std::string& out) {
    std::uint16_t length = 0;
    if (!ReadUInt16(length)) return false;
    std::span<const std::uint8_t> bytes;
    if (!ReadBytes(length, bytes)) return false;
    out.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}

// The result is a view into the message, so it must not outlive that buffer.
bool PayloadReader::ReadBytes(std::size_t count, std::span<const std::uint8_t>& out) {
    const std::uint8_t* at = nullptr;
    if (!Take(count, at)) return false;
    out = std::span<const std::uint8_t>(at, count);
    return true;
}

}  // namespace arena

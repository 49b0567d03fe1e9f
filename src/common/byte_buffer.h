// Field-by-field access to on-disk records: little-endian integers and length-prefixed
// strings at fixed offsets of a byte buffer. Records are never copied as C++ structs.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace disklore {

using Bytes = std::vector<uint8_t>;

void PutU8(uint8_t* p, std::size_t off, uint8_t v);
void PutU16(uint8_t* p, std::size_t off, uint16_t v);
void PutU32(uint8_t* p, std::size_t off, uint32_t v);
void PutI32(uint8_t* p, std::size_t off, int32_t v);
uint8_t GetU8(const uint8_t* p, std::size_t off);
uint16_t GetU16(const uint8_t* p, std::size_t off);
uint32_t GetU32(const uint8_t* p, std::size_t off);
int32_t GetI32(const uint8_t* p, std::size_t off);

// A length-prefixed string[maxLen]: one length byte then maxLen bytes (maxLen + 1 in all).
// Put cuts the text to maxLen and zero-fills the unused bytes; Get clamps a damaged length
// byte to maxLen so that a bad file can never make it read outside the field.
void PutPString(uint8_t* p, std::size_t off, std::string_view s, std::size_t maxLen);
std::string GetPString(const uint8_t* p, std::size_t off, std::size_t maxLen);
// The same into out, which keeps its room.
void GetPString(const uint8_t* p, std::size_t off, std::size_t maxLen, std::string& out);

// Raw bytes.
std::string GetRaw(const uint8_t* p, std::size_t off, std::size_t len);

}  // namespace disklore

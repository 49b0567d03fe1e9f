/*
 * Turns integers and strings into bytes and back by shifts and byte copies, so the result does not
 * depend on the machine's byte order or alignment. Signed values pass through the unsigned pair.
 * No function knows the buffer's size, so the caller must make sure that offset plus field length
 * fits.
 */
#include "common/byte_buffer.h"

#include <cstring>

namespace disklore {

void PutU8(uint8_t* p, std::size_t off, uint8_t v) { p[off] = v; }
void PutU16(uint8_t* p, std::size_t off, uint16_t v) {
  p[off] = static_cast<uint8_t>(v & 0xFF);
  p[off + 1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, std::size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[off + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}
void PutI32(uint8_t* p, std::size_t off, int32_t v) { PutU32(p, off, static_cast<uint32_t>(v)); }

uint8_t GetU8(const uint8_t* p, std::size_t off) { return p[off]; }
uint16_t GetU16(const uint8_t* p, std::size_t off) {
  return static_cast<uint16_t>(p[off] | (p[off + 1] << 8));
}
uint32_t GetU32(const uint8_t* p, std::size_t off) {
  uint32_t v = 0;
  // Starts at the highest byte: 78 56 34 12 reads back as 0x12345678.
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[off + i];
  return v;
}
int32_t GetI32(const uint8_t* p, std::size_t off) { return static_cast<int32_t>(GetU32(p, off)); }

void PutPString(uint8_t* p, std::size_t off, std::string_view s, std::size_t maxLen) {
  std::size_t n = s.size() < maxLen ? s.size() : maxLen;
  // The length has one byte, so maxLen must not exceed 255.
  p[off] = static_cast<uint8_t>(n);
  std::memset(p + off + 1, 0, maxLen);
  // An empty view may hold a null pointer, which memcpy must not be given even for no bytes.
  if (n) std::memcpy(p + off + 1, s.data(), n);
}

std::string GetPString(const uint8_t* p, std::size_t off, std::size_t maxLen) {
  std::string s;
  GetPString(p, off, maxLen, s);
  return s;
}

void GetPString(const uint8_t* p, std::size_t off, std::size_t maxLen, std::string& out) {
  std::size_t n = p[off];
  if (n > maxLen) n = maxLen;
  out.assign(reinterpret_cast<const char*>(p + off + 1), n);
}

std::string GetRaw(const uint8_t* p, std::size_t off, std::size_t len) {
  return std::string(reinterpret_cast<const char*>(p + off), len);
}

}  // namespace disklore

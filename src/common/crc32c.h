// CRC-32C (the Castagnoli polynomial, reflected, 0x82F63B78), as storage formats use it to
// tell a whole record from a torn or damaged one. Crc32c("123456789") = 0xE3069283.
#pragma once
#include <cstddef>
#include <cstdint>

namespace disklore {

// Continues a checksum over more bytes: Crc32c(b, Crc32c(a)) is the checksum of a then b.
uint32_t Crc32c(const void* data, std::size_t n, uint32_t crc = 0);

}  // namespace disklore

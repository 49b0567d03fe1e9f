// Directions of the list walks: the same codes for the catalogue's lists, its category words
// and the Search List.
#pragma once
#include <cstdint>

namespace disklore {

constexpr uint8_t ListNext = 12;
constexpr uint8_t ListPrevious = 13;
constexpr uint8_t ListFirst = 14;

}  // namespace disklore

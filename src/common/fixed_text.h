// Small helpers for the fixed-width CP437 texts used everywhere: one char is one byte.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace disklore {

constexpr char MiddleDot = static_cast<char>(250);  // blank shown inside a field being edited

// Cut a text to at most n characters.
std::string CutTo(std::string_view s, std::size_t n);
// Pad a text with blanks (or `fill`) to exactly n characters, cutting it when longer.
std::string PadTo(std::string_view s, std::size_t n, char fill = ' ');
// Right-align a text in n columns (blanks in front); longer texts are returned whole.
std::string PadLeft(std::string_view s, std::size_t n, char fill = ' ');
// Upper case of the ASCII letters; other bytes unchanged.
std::string UpperCase(std::string_view s);
char UpperChar(char c);
// Text without trailing blanks.
std::string TrimRight(std::string_view s);
// Text without leading blanks.
std::string TrimLeft(std::string_view s);
// A decimal number right-aligned in `width` columns.
std::string NumberText(long long value, std::size_t width = 0);
// n copies of c.
std::string Repeat(char c, std::size_t n);

}  // namespace disklore

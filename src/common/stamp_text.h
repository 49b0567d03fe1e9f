// Dates and times as the program shows them and as the catalogue keys carry them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace disklore {

// Entry time stamp (packed DOS date and time) as 16 characters, " 5-07-95   3:04p"; 16 blanks
// for 0 or a negative stamp.
std::string StampText(int32_t stamp);
constexpr std::size_t StampTextLength = 16;
// The same 16 characters into out16, without a string.
void StampChars(int32_t stamp, char* out16);
// "May 1,1995" (short) or "Monday        May 1,1995        1:07" (long) from the DOS clock.
std::string DateTimeText(bool longForm);

}  // namespace disklore

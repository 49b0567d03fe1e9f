/*
 * Swaps blanks for middle dots and back, so a middle dot in the value itself also returns as a
 * blank.
 */
#include "common/field_text.h"

#include <algorithm>

#include "common/fixed_text.h"

namespace disklore {

std::string FieldText(std::string_view text, int w) {
  // A negative width would turn into a huge size_t.
  std::string s = PadTo(text, static_cast<std::size_t>(std::max(w, 0)));
  std::replace(s.begin(), s.end(), ' ', MiddleDot);
  return s;
}

std::string FieldValue(std::string_view text, bool keepTrailing) {
  std::string s(text);
  for (std::size_t i = 0; i < s.size() && i < MaxFieldWidth; ++i)
    if (s[i] == MiddleDot) s[i] = ' ';
  return keepTrailing ? s : TrimRight(s);
}

}  // namespace disklore

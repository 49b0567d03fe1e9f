/*
 * Cuts, pads, trims and upper-cases byte strings. Results are new strings, so a view passed in has
 * to live only for the call.
 */
#include "common/fixed_text.h"

namespace disklore {

std::string CutTo(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }

std::string PadTo(std::string_view s, std::size_t n, char fill) {
  std::string r(s.substr(0, n));
  r.resize(n, fill);
  return r;
}

std::string PadLeft(std::string_view s, std::size_t n, char fill) {
  // The early return also keeps the unsigned n - s.size() below from wrapping round.
  if (s.size() >= n) return std::string(s);
  return std::string(n - s.size(), fill) + std::string(s);
}

// Tests the ASCII range directly, so the locale has no influence and CP437 bytes above 127 pass
// unchanged.
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpperChar(c);
  return r;
}

std::string TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::string(s.substr(i));
}

std::string NumberText(long long value, std::size_t width) {
  // A minus sign counts towards the width: -5 in 4 columns has two blanks in front.
  return PadLeft(std::to_string(value), width);
}

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

}  // namespace disklore

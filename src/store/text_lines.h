// The lines the pieces of a stored text make, in the order LoadText fills a buffer with
// them: the characters up to each carriage return, cut to LineLength; an end-of-file mark
// (1Ah) drops what follows it (up to 110 characters) and ends the line. Shared by LoadText
// and the record search's scan of the texts, so that both see the same lines.
#pragma once
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "data/editor_buffers.h"

namespace disklore {

struct TextLineSplit {
  std::string pending;    // characters since the last carriage return
  std::size_t lines = 0;  // lines completed so far
};

// Adds one piece (unscrambled) and calls onLine(k, line) for every line k it completes;
// onLine returns false to stop, and then so does this.
template <typename OnLine>
bool SplitTextPiece(TextLineSplit& split, std::string_view piece, OnLine&& onLine) {
  constexpr char CarriageReturn = '\r';
  constexpr char EndOfText = '\x1A';
  constexpr std::size_t EndOfTextCut = 110;
  std::string& s = split.pending;
  s += piece;
  std::size_t eot = s.find(EndOfText);
  if (eot != std::string::npos) {
    s.erase(eot, EndOfTextCut);
    s += CarriageReturn;
  }
  std::size_t from = 0;
  std::size_t cr;
  bool more = true;
  while (more && (cr = s.find(CarriageReturn, from)) != std::string::npos) {
    ++split.lines;
    std::string_view line(s.data() + from, std::min<std::size_t>(cr - from, LineLength));
    more = onLine(split.lines, line);
    from = cr + 1;
  }
  s.erase(0, from);
  return more;
}

}  // namespace disklore

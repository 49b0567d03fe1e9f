/*
 * Moves a cursor line and the first visible entry over a list, so that the current entry is top +
 * cursor - 1. Callers set count first; lines is not consulted here.
 */
#include "screen/scroll_list.h"

#include <algorithm>

namespace disklore {

void ScrollUp(ScrollView& v) {
  if (v.cursor > 1)
    --v.cursor;
  else if (v.count > ScrollPageLines && v.top > 1)
    --v.top;
}

void ScrollDown(ScrollView& v) {
  // A list that fits on the page never scrolls; its cursor stops at the last entry.
  if (v.count <= ScrollPageLines) {
    if (v.cursor < v.count) ++v.cursor;
  } else if (v.cursor < ScrollPageLines) {
    ++v.cursor;
  } else if (v.top < v.count - (ScrollPageLines - 1)) {
    ++v.top;
  }
}

bool ScrollByKey(ScrollView& v, KeyCode key) {
  switch (key) {
    case KeyTab:
    case KeyUp:
    case KeyRight:
      ScrollUp(v);
      return true;
    case KeyShiftTab:
    case KeyLeft:
    case KeyDown:
      ScrollDown(v);
      return true;
    case KeyHome:
      v.cursor = 1;
      v.top = 1;
      return true;
    case KeyEnd:
      if (v.count <= ScrollPageLines) {
        // An empty list still gets cursor 1.
        v.cursor = std::max(1, v.count);
        v.top = 1;
      } else {
        v.cursor = ScrollPageLines;
        v.top = v.count - (ScrollPageLines - 1);
      }
      return true;
    default:
      return false;
  }
}

}  // namespace disklore

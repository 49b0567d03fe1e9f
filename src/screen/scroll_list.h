// The cursor of a scrolling list of up to ScrollPageLines lines over `count` entries, as the
// File Finder and the Bulk Load pick list move it.
#pragma once
#include "screen/key_reader.h"

namespace disklore {

constexpr int ScrollPageLines = 17;  // lines of a full list

// What the list shows: `lines` lines from entry `top` (1-based), the cursor on one of them.
struct ScrollView {
  int count = 0;
  int lines = 0;
  int cursor = 1;
  int top = 1;
};

// One entry up or down: the cursor moves within the page, the page scrolls at its ends.
void ScrollUp(ScrollView& v);
void ScrollDown(ScrollView& v);
// Tab, Up and Right one up; Shift-Tab, Left and Down one down; Home and End to the ends.
// False for any other key, which the caller handles.
bool ScrollByKey(ScrollView& v, KeyCode key);

}  // namespace disklore

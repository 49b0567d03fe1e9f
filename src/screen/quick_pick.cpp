#include "screen/quick_pick.h"

#include <array>

#include "common/fixed_text.h"
#include "platform/backend.h"
#include "screen/key_reader.h"
#include "screen/message_table.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"
#include "store/package_store.h"

namespace disklore {

namespace {

constexpr int PickLines = 20;
constexpr int PageNames = 19;
constexpr std::size_t NameWidth = 16;
// The window (51, 2)-(71, 23): the list fills the interior, columns 52-70, rows 3-22.
constexpr int InsideLeft = 52, InsideRight = 70, InsideTop = 3, InsideBottom = 22;
// A held button repeats its scroll or move at this pace.
constexpr int MouseStepMs = 60;

struct PickList {
  std::array<std::string, PickLines> names;  // names[0] is line 1
  int current = 1;
};

// The category after (or before) `name`: a walk placed on the name.
std::string Neighbour(const std::string& name, uint8_t direction) {
  std::string key = name;
  IndexCursor at;
  CategorySeek(at, key);
  return CutTo(CategoryStep(at, direction, key), NameWidth);
}

// Line 1 becomes the first name at or after line 1's text, and lines 2-20 the names that
// follow it, round the circle.
void FillList(PickList& list) {
  std::string key = list.names[0];
  IndexCursor at;
  CategorySeek(at, key);
  list.names[0] = CutTo(key, NameWidth);
  for (int i = 1; i < PickLines; ++i)
    list.names[i] = CutTo(CategoryStep(at, ListNext, list.names[i - 1]), NameWidth);
}

void MoveDown(PickList& list) {
  if (list.current < PickLines) {
    ++list.current;
    return;
  }
  std::string next = Neighbour(list.names[PickLines - 1], ListNext);
  for (int i = 0; i < PickLines - 1; ++i) list.names[i] = list.names[i + 1];
  list.names[PickLines - 1] = next;
}

void MoveUp(PickList& list) {
  if (list.current > 1) {
    --list.current;
    return;
  }
  std::string before = Neighbour(list.names[0], ListPrevious);
  for (int i = PickLines - 1; i > 0; --i) list.names[i] = list.names[i - 1];
  list.names[0] = before;
}

void Page(PickList& list, uint8_t direction) {
  std::string key = list.names[0];
  IndexCursor at;
  CategorySeek(at, key);
  for (int i = 0; i < PageNames; ++i) key = CategoryStep(at, direction, key);
  list.names[0] = CutTo(key, NameWidth);
  FillList(list);
}

void DrawList(const PickList& list) {
  for (int i = 0; i < PickLines; ++i) {
    uint8_t attr = i + 1 == list.current ? Palette[PalPickCursor] : Palette[PalPickLine];
    PutText(2, i + 1, attr, PadTo(list.names[i], NameWidth));
  }
}

// A click or a held button as a key: above the list scrolls up, below it scrolls down, on a
// line makes it current (or accepts it when it already is), outside the window leaves.
KeyCode MouseAsKey(PickList& list) {
  if (Mouse.MouseCol < InsideLeft || Mouse.MouseCol > InsideRight) return KeyEsc;
  KeyCode key = 0;
  if (Mouse.MouseRow < InsideTop) {
    key = KeyUp;
  } else if (Mouse.MouseRow > InsideBottom) {
    key = KeyDown;
  } else {
    int line = Mouse.MouseRow - InsideTop + 1;
    if (line == list.current)
      key = KeyEnter;
    else
      list.current = line;
  }
  Delay(MouseStepMs);
  return key;
}

}  // namespace

void QuickPick(std::string& result, const std::string& initial) {
  if (CategoryIndexEmpty()) {  // nothing to pick from: leave the field as it was
    ShowMessage(MsgCategoryListEmpty);
    result = initial;
    return;
  }
  PushScreen();
  PickList list;
  list.names[0] = std::string(NameWidth, ' ');
  list.current = 1;
  FillList(list);
  OpenWindow({51, 2, 71, 23, 2, Palette[PalPickWindow], "Quick Pick"});
  ShowHelp("Up/Down Key to highlight selection, <CR> to accept");
  bool done = false;
  while (!done) {
    DrawList(list);
    KeyCode key = static_cast<KeyCode>(UpperChar(static_cast<char>(ReadKeyCode())));
    if (key == KeyClick || key == KeyHold) key = MouseAsKey(list);
    if (key >= 'A' && key <= 'Z') {
      list.names[0] = std::string(1, static_cast<char>(key - 'A' + 'a'));
      list.current = 1;
      FillList(list);
      continue;
    }
    switch (key) {
      case KeyTab:
      case KeyDown:
      case KeyLeft:
        MoveDown(list);
        break;
      case KeyShiftTab:
      case KeyUp:
      case KeyRight:
        MoveUp(list);
        break;
      case KeyPgUp:
        Page(list, ListPrevious);
        break;
      case KeyPgDn:
        Page(list, ListNext);
        break;
      case KeyEnter:
        result = list.names[list.current - 1];
        done = true;
        break;
      case KeyEsc:
        result = initial;
        done = true;
        break;
      default:
        break;
    }
  }
  PopScreen();
}

}  // namespace disklore

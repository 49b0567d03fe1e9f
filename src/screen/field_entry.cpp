#include "screen/field_entry.h"

#include <algorithm>

#include "common/fixed_text.h"
#include "screen/key_reader.h"
#include "screen/message_table.h"
#include "screen/quick_pick.h"
#include "screen/screen_output.h"
#include "store/package_store.h"

namespace disklore {

FieldPane Pane;

void BeginPane(uint8_t count, uint8_t attribute) {
  Pane.FieldCount = count;
  Pane.FieldCursors.fill(1);
  Pane.FieldAttribute = attribute;
}

std::string FieldHelpText(uint8_t pickKey, bool multiField) {
  std::string lead;
  switch (pickKey) {
    case PickFileFinder:
      lead = "Enter *.* to use File Finder, ";
      break;
    case PickCategory:
      lead = "Press <Alt C> for Category listing, ";
      break;
    default:
      lead = "Use keyboard to make entry, ";
      break;
  }
  return lead + (multiField ? "press ESC exit pane" : "press <CR> to accept");
}

namespace {

// One EditField call: the text, its width, where it is shown, and the cursor (1-based).
struct FieldEdit {
  std::string& text;
  int w;
  uint8_t x, y;
  uint8_t field;
  int cursor;
  uint8_t result;
};

// Position of the last character that is not a middle dot, 0 when there is none.
int LastFilled(const FieldEdit& e) {
  for (int i = e.w; i >= 1; --i)
    if (e.text[i - 1] != MiddleDot) return i;
  return 0;
}

void ShowField(const FieldEdit& e) {
  PutText(e.x, e.y, Pane.FieldAttribute, std::string_view(e.text).substr(0, e.w));
  GotoXY(e.x + std::min(e.cursor, e.w) - 1, e.y);
}

// To the next (+1) or previous (-1) field of the pane, wrapping both ways; a one-field pane
// stays where it is.
void MoveField(FieldEdit& e, int delta) {
  if (Pane.FieldCount < 2) return;
  Pane.EditEnded = true;
  int next = e.field + delta;
  if (next > Pane.FieldCount) next = 1;
  if (next < 1) next = Pane.FieldCount;
  e.result = static_cast<uint8_t>(next);
  Beep(100);
}

void DeleteAt(FieldEdit& e, int pos) {  // pos 1-based; a dot comes in at the end
  e.text.erase(static_cast<std::size_t>(pos - 1), 1);
  e.text.insert(static_cast<std::size_t>(e.w - 1), 1, MiddleDot);
}

void PickFromList(FieldEdit& e) {
  if (CategoryIndexEmpty()) {
    ShowMessage(MsgCategoryListEmpty);
    return;
  }
  CursorHide();
  ShowHelp("Select Category from the list");
  std::string picked = e.text.substr(0, e.w);
  QuickPick(picked, picked);
  // The name is at most 16 characters; it is fitted to this field so that a narrower field
  // never takes more than its width.
  std::string tail = e.text.substr(e.w);
  e.text = FieldText(picked, e.w) + tail;
  int last = LastFilled(e);
  if (last > 0) e.cursor = last < e.w ? last + 1 : last;
  CursorShow();
}

void ServeKey(FieldEdit& e, KeyCode key) {
  const int w = e.w;
  switch (key) {
    case KeyBackspace:
      if (e.cursor > 1) {
        DeleteAt(e, e.cursor - 1);
        --e.cursor;
      }
      break;
    case KeyCtrlY:
      e.text.replace(0, w, Repeat(MiddleDot, w));
      e.cursor = 1;
      break;
    case KeyEnter:
      if (Pane.FieldCount > 1) {
        MoveField(e, +1);
      } else {
        e.result = FieldAccepted;
        Pane.EditEnded = true;
      }
      break;
    case KeyTab:
    case KeyDown:
      MoveField(e, +1);
      break;
    case KeyUp:
      MoveField(e, -1);
      break;
    case KeyEsc:
      e.result = FieldCancelled;
      Pane.EditEnded = true;
      break;
    case KeyHome:
      e.cursor = 1;
      break;
    case KeyEnd: {
      int last = LastFilled(e);
      e.cursor = last == 0 ? w : std::min(last + 1, w);
      break;
    }
    case KeyLeft:
      if (e.cursor > 1)
        --e.cursor;
      else
        MoveField(e, -1);
      break;
    case KeyRight:
      if (e.cursor < w)
        ++e.cursor;
      else
        MoveField(e, +1);
      break;
    case KeyIns:
      if (e.cursor < w) {
        e.text.erase(static_cast<std::size_t>(w - 1), 1);
        e.text.insert(static_cast<std::size_t>(e.cursor - 1), 1, MiddleDot);
      }
      break;
    case KeyDel:
      DeleteAt(e, e.cursor);
      break;
    default:
      break;
  }
}

}  // namespace

uint8_t EditField(std::string& text, uint8_t x, uint8_t y, uint8_t w, uint8_t field,
                  uint8_t pickKey) {
  const int width = std::clamp<int>(w, 1, MaxFieldWidth);
  if (static_cast<int>(text.size()) < width) text += Repeat(MiddleDot, width - text.size());
  const bool stored = field >= 1 && field <= MaxPaneFields;
  FieldEdit e{text, width, x, y, field, stored ? Pane.FieldCursors[field - 1] : 1, field};
  e.cursor = std::clamp(e.cursor, 1, width);

  ShowField(e);
  Pane.EditEnded = false;
  CursorShow();
  // Enter on the last character typed, or just after it when there is room; a field without
  // text keeps the cursor it had.
  int last = LastFilled(e);
  if (last > 0) {
    e.cursor = last;
    if (e.cursor < width && e.cursor != 1) ++e.cursor;
  }
  ShowField(e);

  do {
    ShowHelp(FieldHelpText(pickKey, Pane.FieldCount > 1));
    TextKey typed = ReadTextKey();
    KeyCode key = typed.code;
    Pane.FieldEndKey = key;
    if (typed.typed && key == static_cast<uint8_t>(MiddleDot)) {
      // The middle dot stands for a blank in a field: typed, it would vanish.
      Beep(RefusedCharacterBeepMs);
    } else if (typed.typed || (key >= 32 && key <= 126 && key != pickKey)) {
      e.text[e.cursor - 1] = key == ' ' ? MiddleDot : static_cast<char>(key);
      ++e.cursor;
    } else if (key == KeyClick) {
      ServeKey(e, KeyEsc);
    } else if (pickKey != PickNone && key == pickKey) {
      PickFromList(e);
    } else {
      ServeKey(e, key);
    }
    // A full field: in a pane the edit goes on in the next field, a single field keeps
    // overwriting its last position.
    if (e.cursor > width) {
      e.cursor = width;
      if (e.result >= 1 && e.result <= Pane.FieldCount) MoveField(e, +1);
    }
    if (stored) Pane.FieldCursors[field - 1] = static_cast<uint8_t>(e.cursor);
    ShowField(e);
  } while (!Pane.EditEnded);
  CursorHide();
  return e.result;
}

void ResetPane() { Pane = {}; }

}  // namespace disklore

/*
 * Fills the shared Diskette tables from a floppy, then lets the user mark entries in them.
 * GrabAllFiles has to come first, since PickAndChoose works on FileTable in place and returns at
 * once when FileCount is 0. In the list, a pass redraws the visible lines, reads one key, turns a
 * mouse event into a key through MouseKey and offers it to ScrollByKey before its own switch.
 */
#include "bulkload/file_pick.h"

#include <string>

#include "bulkload/diskette_scan.h"
#include "bulkload/drive_settings.h"
#include "common/fixed_text.h"
#include "data/path_helpers.h"
#include "load/archive_members.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "screen/dialogs.h"
#include "screen/key_reader.h"
#include "screen/message_table.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/scroll_list.h"
#include "screen/window_stack.h"

namespace disklore {

namespace {

constexpr int ListLeft = 3, ListTop = 4, ListRight = 53;
constexpr int LineWidth = 48;
constexpr int HoldPaceMs = 60;  // pace of the repeat while the button is held

using PickView = ScrollView;
constexpr int PageLines = ScrollPageLines;

// Top, cursor and FileTable count from 1: with top 5 and cursor 3 the entry is FileTable[7].
BulkFileEntry& CursorEntry(const PickView& v) { return Diskette.FileTable[v.top + v.cursor - 1]; }

void DrawList(const PickView& v) {
  for (int i = 1; i <= v.lines; ++i) {
    const BulkFileEntry& e = Diskette.FileTable[v.top + i - 1];
    std::string line = (e.Selected ? "  Yes  " : "   No  ") + e.Name + "   " + e.Location + "     ";
    PutText(2, i, Palette[e.Selected ? PalListCursor : PalListLine], CutTo(line, LineWidth));
  }
  // Drawn over the finished line: the Yes/No part takes columns 2 to 8, so the leading blank falls
  // on column 8 and the name on its own place at 9.
  PutText(8, v.cursor, Palette[PalLitLabel], " " + CursorEntry(v).Name + " ");
}

// A click or held button becomes the key it stands for.
KeyCode MouseKey(const PickView& v) {
  int col = Mouse.MouseCol, row = Mouse.MouseRow;
  // The bottom border, the same row as lines + 5 in OpenWindow: 10 lines stand on rows 5 to 14 and
  // the border on 15.
  int bottom = ListTop + v.lines + 1;
  if (col < ListLeft || col > ListRight || row < ListTop || row > bottom) return KeyEsc;
  if (row == ListTop + v.cursor) return CursorEntry(v).Selected ? KeyDel : KeyIns;
  if (row == ListTop) return KeyUp;
  if (row == bottom) return KeyDown;
  return 0;  // another line: the caller moves the cursor there
}

}  // namespace

void GrabAllFiles() {
  std::string remembered;
  // Read before the scan moves the current directory; if this fails, nothing is restored at the
  // end.
  bool haveRemembered = DosGetCurrentDir(0, remembered) == DosOk;
  std::string root = BulkChoices.FloppyDrive;
  NormalisePath(root);
  ShowNote(8, "Insert diskette into drive " + root);
  if (DriveReady(root)) {
    ScanDiskette(root, BulkChoices.ExtensionFilter);
  } else {
    ShowMessage(MsgDriveNotReady);
  }
  if (haveRemembered) DosChDir(remembered);
}

bool PickAndChoose() {
  if (Diskette.FileCount == 0) return false;
  PushScreen();
  PickView v;
  v.count = Diskette.FileCount;
  v.lines = v.count < PageLines + 1 ? v.count : PageLines;
  OpenWindow({ListLeft, ListTop, ListRight, static_cast<uint8_t>(v.lines + 5), 2,
              Palette[PalEditorFrame], NumberText(v.count) + " items"});
  ShowHelp(BulkHelpText("Toggle Insert/Delete Key    + Select All    - UnSelect All "));
  bool accepted = false;
  for (;;) {
    DrawList(v);
    KeyCode key = static_cast<KeyCode>(UpperChar(static_cast<char>(ReadKeyCode())));
    if (key == KeyClick || key == KeyHold) {
      if (key == KeyHold) Delay(HoldPaceMs);
      key = MouseKey(v);
      // MouseKey has ruled out the top and bottom borders and everything outside the window, so
      // the cursor lands within 1 to lines.
      if (key == 0) v.cursor = Mouse.MouseRow - ListTop;
    }
    if (ScrollByKey(v, key)) continue;
    switch (key) {
      case KeyPgUp:
        if (v.count <= PageLines)
          v.cursor = 1;
        else
          for (int i = 0; i < PageLines; ++i) ScrollUp(v);
        break;
      case KeyPgDn:
        if (v.count <= PageLines)
          v.cursor = v.lines;
        else
          for (int i = 0; i < PageLines; ++i) ScrollDown(v);
        break;
      case KeyIns:
        // The cursor moves on after marking, so repeated Ins marks successive files; a click on
        // the cursor line goes the same way.
        CursorEntry(v).Selected = 1;
        ScrollDown(v);
        break;
      case KeyDel:
        CursorEntry(v).Selected = 0;
        ScrollDown(v);
        break;
      case '+':
        for (int i = 1; i <= v.count; ++i) Diskette.FileTable[i].Selected = 1;
        break;
      case '-':
        for (int i = 1; i <= v.count; ++i) Diskette.FileTable[i].Selected = 0;
        break;
      default:
        break;
    }
    if (key == KeyEnter || key == KeyEsc) {
      accepted = key == KeyEnter;
      break;
    }
  }
  PopScreen();
  return accepted;
}

}  // namespace disklore

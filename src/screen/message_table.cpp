/*
 * Holds the message texts and paints one of them in a framed box on rows 7 to 11, centred on
 * column 40. ShowMessage pushes the screen, draws the frame in absolute coordinates, narrows the
 * window to the inside for the text, then blocks until a key or click and pops the screen.
 * ShowEmptyMessage only picks the number to pass on.
 */
#include "screen/message_table.h"

#include <string>

#include "common/fixed_text.h"
#include "data/search_list.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace disklore {

// The numbers are an interface: callers pass them, so an entry that is never shown keeps its
// place for the ones after it.
constexpr std::array<std::string_view, MessageCount + 1> MessageTable = {
    "",
    "Search List is empty",
    "Disk-Lore! database is empty",
    "Search List is full",
    "Tag List is full",
    "Tag List is empty",
    "Category List is empty",
    "Editor is full",
    "Package Name can not be blank",
    "File Name can not be blank",
    "NotePad feature has been turned OFF",
    "Can not open data files",
    "Can not find requested Path",
    "Requested floppy drive is not ready",
    "File List is Empty",
    "Invalid Book Name",
    "Mouse is not active",
    "Insufficient Disk Space to open New Book",
    "Insufficient Memory to load Help text",
    "Insufficient Memory to load Tips text",
    "Insufficient Memory to load Quick Guide text",
    "You can not Delete a Protected Program",
    "You can not Alter a Protected Program",
    "Target Path & Home Path can not be the same",
    "Invalid file name or path name",
    "Insufficient disk space",
    "Error writing to file",
    "New/Alter feature has been turned OFF",
    "Can not find DISKLORE.HLP file",
    "The current book does not have Tips & Hints",
    "Can not find DISKLORE.QGU file",
    "Insufficient disk space, can not add more Programs",
    "Diskette Label can not be blank",
    "Duplicate Diskete Label recently used",
};

void ShowMessage(uint8_t number) {
  // A number above 33 falls back to entry 0, so the box opens with no text instead of reading past
  // the table.
  std::string_view message = number <= MessageCount ? MessageTable[number] : MessageTable[0];
  std::string text = "  " + std::string(message) + "  ";
  int length = static_cast<int>(text.size());
  // Half the frame width: the frame runs from column 40 - h to 40 + h. "Search List is empty" is
  // 24 long with its padding, so h stays 16 and the frame spans 24 to 56. A 54-long text gives h =
  // 28, just enough for it to start in window column 1.
  int h = length < 30 ? 16 : length / 2 + 1;
  uint8_t attr = Palette[PalErrorBox];

  PushScreen();
  MouseHide();
  // The blank area is one column wider than the frame on each side.
  for (int row = 7; row <= 11; ++row)
    PutTextAbs(39 - h, row, attr, std::string(static_cast<std::size_t>(2 * h + 3), ' '));
  const FrameSet& f = FrameChars[2];
  std::string middle = Repeat(f.horizontal, static_cast<std::size_t>(2 * h - 1));
  PutTextAbs(40 - h, 7, attr, f.topLeft + middle + f.topRight);
  PutTextAbs(40 - h, 11, attr, f.bottomLeft + middle + f.bottomRight);
  for (int row = 8; row <= 10; ++row) {
    PutTextAbs(40 - h, row, attr, std::string(1, f.vertical));
    PutTextAbs(40 + h, row, attr, std::string(1, f.vertical));
  }
  // Overwrites part of the top border, so it has to come after the frame.
  PutTextAbs(43 - h, 7, attr, " Error ");
  SetWindow(41 - h, 8, 39 + h, 10);
  MouseShow();
  PutText(h - length / 2, 2, attr, text);
  Beep(100);
  while (!WaitAnyInput()) IdleWait();
  // WaitAnyInput has already discarded the key that ended the wait, so it neither runs a hot key
  // nor reaches the caller.
  PopScreen();
}

void ShowEmptyMessage() { ShowMessage(Slist.SearchListOn ? MsgSearchListEmpty : MsgDatabaseEmpty); }

}  // namespace disklore

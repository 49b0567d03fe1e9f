/*
 * Lets the user change the help level, form feed, cursor size, beeper tone, mouse pointer and
 * printer code, all of them kept in Config. The larger dialogs share a pattern: save the screen,
 * open a window, turn clicks into keys, let a small function work out the next value, and ask
 * before accepting. Those functions touch neither screen nor Config, so the rules for stepping and
 * wrapping can be followed on their own. The dialogs differ in where the trial value lives: the
 * cursor is changed in Config and put back on refusal, while the others reach Config only after a
 * Yes.
 */
#include "settings/misc_settings.h"

#include "common/field_text.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "platform/speaker.h"
#include "platform/video.h"
#include "screen/choice_row.h"
#include "screen/dialogs.h"
#include "screen/field_entry.h"
#include "screen/message_table.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace disklore {

// A grid of four columns and five rows, listed row by row. PointerEntryAfter relies on that order
// to move up and down. The characters stand 10 columns and 3 rows apart, which leaves room for the
// 5 by 3 box around each without touching a neighbour.
const std::array<PointerChoice, PointerChoices> PointerTable = {{
    {9, 3, 0x02},  {19, 3, 0x03},  {29, 3, 0x04},  {39, 3, 0x05},   //
    {9, 6, 0x06},  {19, 6, 0x0D},  {29, 6, 0x0E},  {39, 6, 0x0F},   //
    {9, 9, 0x2A},  {19, 9, 0x2B},  {29, 9, 0xF0},  {39, 9, 0xE8},   //
    {9, 12, 0x01}, {19, 12, 0xF9}, {29, 12, 0xFE}, {39, 12, 0x08},  //
    {9, 15, 0x09}, {19, 15, 0x1D}, {29, 15, 0x18}, {39, 15, 0xB2},  //
}};

namespace {

constexpr char Esc = '\x1B';
constexpr char Backslash = '\\';
// Rows of the window whose clicks count as the upper and the lower half.
constexpr int UpperLastRow = 13;
constexpr int HalfCol = 25;  // columns 1-25 are the left half

bool InsideSettings(int col, int row) {
  return col >= SettingsLeft && col <= SettingsRight && row >= SettingsTop && row <= SettingsBottom;
}

bool OnOk(int col, int row) {
  return Mouse.MousePresent && row == SettingsBottom && col >= SettingsOkCol &&
         col <= SettingsOkCol + 5;
}

// A cell of the settings window's inside, written with the whole window as the frame.
void PutInside(int x, int y, uint8_t attr, std::string_view text) { PutText(x, y, attr, text); }

}  // namespace

void SettingsWindow(std::string_view title) {
  OpenWindow({SettingsLeft, SettingsTop, SettingsRight, SettingsBottom, 1, Palette[PalFrame],
              std::string(title)});
  if (Mouse.MousePresent) {
    // The button sits on the frame and is placed by screen position, so the whole screen is made
    // the window for a moment. The inside must be set again afterwards, because later output
    // counts on it.
    SetWholeScreen();
    PutText(SettingsOkCol, SettingsBottom, Palette[PalFrame], "[ OK ]");
    SetWindow(SettingsLeft + 1, SettingsTop + 1, SettingsRight - 1, SettingsBottom - 1);
  }
}

// Any key but a click passes through unchanged. "[ OK ]" becomes Enter and a click outside the
// window becomes Esc. The frame counts as inside, so a click there stays a click for the caller to
// interpret.
KeyCode SettingsClick(KeyCode key) {
  if (key != KeyClick) return key;
  if (OnOk(Mouse.MouseCol, Mouse.MouseRow)) return KeyEnter;
  if (!InsideSettings(Mouse.MouseCol, Mouse.MouseRow)) return KeyEsc;
  return key;
}

// ---- help level and form feed ------------------------------------------------------------

void SetHelpLevel() {
  bool on = SelectChoice(HelpLevelOn(), HelpLevelOn() ? "Help Level is ON" : "Help Level is OFF",
                         "Change to : ", "ON", "OFF");
  Config.HelpLevel = on ? 1 : 0;
}

void SetFormFeed() {
  // Any value other than 0 counts as ON, and what is written back is always 1 or 0.
  bool on = Config.FormFeed != 0;
  on = SelectChoice(on, on ? "Form Feed is ON" : "Form Feed is OFF", "Change to : ", "ON", "OFF");
  Config.FormFeed = on ? 1 : 0;
}

// ---- cursor size -------------------------------------------------------------------------

int MaxCursorLine() { return GetVideoMode() == 7 ? 13 : 7; }

// Down and Right move the start line, Up and Left the end line, each of them wrapping on its own
// between 0 and maxLine. A line beyond the range is brought back by the first step: with maxLine
// 7, a line of 13 goes to 0 when raised and to 7 when lowered.
void CursorLinesAfter(KeyCode key, int maxLine, uint8_t& startLine, uint8_t& endLine) {
  auto up = [maxLine](uint8_t& line) {
    line = line >= maxLine ? 0 : static_cast<uint8_t>(line + 1);
  };
  auto down = [maxLine](uint8_t& line) {
    line = line == 0 || line > maxLine ? static_cast<uint8_t>(maxLine)
                                       : static_cast<uint8_t>(line - 1);
  };
  switch (key) {
    case KeyDown:
      up(startLine);
      break;
    case KeyRight:
      down(startLine);
      break;
    case KeyUp:
      up(endLine);
      break;
    case KeyLeft:
      down(endLine);
      break;
    default:
      break;
  }
}

void SetCursorSize() {
  PushScreen();
  // Kept because the loop writes each trial value straight into Config; these are what a refusal
  // restores.
  const uint8_t oldStart = Config.CursorStart, oldEnd = Config.CursorEnd;
  SettingsWindow(" Set Cursor Size ");
  const int maxLine = MaxCursorLine();
  ShowHelp("Use Arrow Keys to change Cursor Size,  <CR> to Accept");
  PutInside(8, 6, Palette[PalWindowText], "  Current Setting >> ");
  PutNumberRel(29, 6, 2, Palette[PalWindowText], oldStart);
  PutNumberRel(32, 6, 2, Palette[PalWindowText], oldEnd);
  PutInside(8, 8, Palette[PalWindowText], "        Change to >> ");
  KeyCode key = 0;
  for (;;) {
    CursorHide();
    PutNumberRel(29, 8, 2, Palette[PalFrame], Config.CursorStart);
    PutNumberRel(32, 8, 2, Palette[PalFrame], Config.CursorEnd);
    CursorShow();
    PutInside(25, 10, Palette[PalWindowText], "X");
    GotoXY(25, 10);
    key = SettingsClick(ReadKeyCode());
    if (key == KeyClick) {
      bool upper = Mouse.MouseRow <= UpperLastRow, left = Mouse.MouseCol <= HalfCol;
      // Each quarter of the window stands for one arrow. The upper half raises and the lower half
      // lowers; the left half works on the start line and the right half on the end line.
      key = upper ? (left ? KeyDown : KeyUp) : (left ? KeyRight : KeyLeft);
    }
    if (key == KeyEnter || key == KeyEsc) break;
    CursorLinesAfter(key, maxLine, Config.CursorStart, Config.CursorEnd);
  }
  CursorHide();
  // Enter is tested first, so Esc restores the old lines without asking.
  if (key != KeyEnter || !AskYesNo("Accept current Cursor")) {
    Config.CursorStart = oldStart;
    Config.CursorEnd = oldEnd;
  }
  PopScreen();
}

// ---- beeper tone -------------------------------------------------------------------------

int32_t BeeperToneAfter(KeyCode key, int32_t tone) {
  // A step is taken only when the whole of it fits, so the tone never passes BeeperMaxTone and
  // never drops below 0. A tone smaller than one step cannot be lowered further.
  if ((key == KeyUp || key == KeyLeft) && tone <= BeeperMaxTone - BeeperStep)
    return tone + BeeperStep;
  if ((key == KeyDown || key == KeyRight) && tone >= BeeperStep) return tone - BeeperStep;
  return tone;
}

void SetBeeperTone() {
  PushScreen();
  SettingsWindow(" Set Beeper Tone ");
  int32_t tone = Config.BeeperTone;
  bool sounding = false;
  ShowHelp("Use Arrow Keys to change Beeper Tone,  <CR> to accept");
  PutInside(10, 8, Palette[PalWindowText], "Current Tone is       mHz");
  PutNumberRel(26, 8, 4, Palette[PalFrame], Config.BeeperTone);
  PutInside(10, 10, Palette[PalWindowText], "   Change to  > ");
  PutInside(5, 16, Palette[PalWindowText], "       0 mHz will turn off sound");
  // As wide as the two prompts, so writing it removes one prompt completely when the other
  // appears.
  const std::string blank(39, ' ');
  KeyCode key = 0;
  for (;;) {
    PutInside(5, 4, Palette[PalWindowText],
              sounding ? blank : "Press Space Bar to turn on beeper tone ");
    PutInside(5, 5, Palette[PalWindowText],
              sounding ? "Press Space Bar to turn off beeper tone" : blank);
    PutNumberRel(26, 10, 4, Palette[PalFrame], tone);
    key = SettingsClick(ReadKeyCode());
    if (key == KeyClick) key = Mouse.MouseRow <= UpperLastRow ? KeyUp : KeyDown;
    if (key == KeyEnter || key == KeyEsc) break;
    bool switched = key == ' ';
    if (switched) {
      sounding = !sounding;
      // The block below acts only while sounding is true, so switching off has to silence the
      // speaker here.
      if (!sounding) SoundOff();
    }
    int32_t before = tone;
    tone = BeeperToneAfter(key, tone);
    // Retuned only when the pitch changes: on a terminal each tone is a bell.
    if (sounding && (switched || tone != before)) {
      // A tone of 0 means silence, so it is never passed to SoundOn. The sounding flag stays set,
      // and the next step up is heard again.
      if (tone > 0)
        SoundOn(static_cast<uint32_t>(tone));
      else
        SoundOff();
    }
  }
  // Whichever way the loop ended, the tone must stop before the question is asked.
  SoundOff();
  if (key == KeyEnter && AskYesNo("Accept current beep frequency")) Config.BeeperTone = tone;
  PopScreen();
}

// ---- mouse pointer -----------------------------------------------------------------------

int PointerEntryAfter(KeyCode key, int entry) {
  switch (key) {
    case KeyLeft:
      return StepChoice(entry, PointerChoices, -1);
    case KeyRight:
      return StepChoice(entry, PointerChoices, 1);
    case KeyUp:
      // From the top row the move wraps to the same column of the bottom row, and Down does the
      // reverse. With 20 entries in rows of four, Up from 2 gives 18 and Down from 18 gives 2.
      return entry <= PointerColumns ? entry + PointerChoices - PointerColumns
                                     : entry - PointerColumns;
    case KeyDown:
      return entry > PointerChoices - PointerColumns ? entry - PointerChoices + PointerColumns
                                                     : entry + PointerColumns;
    default:
      return entry;
  }
}

int PointerEntryOf(uint8_t code) {
  for (int i = 0; i < PointerChoices; ++i)
    if (PointerTable[i].code == code) return i + 1;
  // A code that is not in the table starts the dialog on the first entry, so there is a valid box
  // to draw.
  return 1;
}

namespace {

void DrawPointerBox(int entry, bool shown) {
  const PointerChoice& p = PointerTable[entry - 1];
  const FrameSet& f = FrameChars[1];
  uint8_t attr = Palette[PalFrame];
  auto put = [&](int x, int y, char ch) {
    // Hiding writes blanks to exactly the cells the frame used. The middle cell is never written,
    // so the pointer character survives.
    PutInside(x, y, attr, std::string(1, shown ? ch : ' '));
  };
  put(p.x - 2, p.y - 1, f.topLeft);
  put(p.x + 2, p.y - 1, f.topRight);
  put(p.x - 2, p.y + 1, f.bottomLeft);
  put(p.x + 2, p.y + 1, f.bottomRight);
  for (int x = p.x - 1; x <= p.x + 1; ++x) {
    put(x, p.y - 1, f.horizontal);
    put(x, p.y + 1, f.horizontal);
  }
  put(p.x - 2, p.y, f.vertical);
  put(p.x + 2, p.y, f.vertical);
}

// The entry whose character sits at the screen cell (col, row), 0 for none.
int PointerEntryAt(int col, int row) {
  for (int i = 0; i < PointerChoices; ++i)
    if (PointerTable[i].x + SettingsLeft == col && PointerTable[i].y + SettingsTop == row)
      return i + 1;
  return 0;
}

}  // namespace

void SetMousePointer() {
  PushScreen();
  ShowHelp("Use Mouse to select new pointer, Click [ OK ] to accept");
  SettingsWindow(" Set Mouse Pointer ");
  int entry = PointerEntryOf(Config.PointerChar);
  for (;;) {
    DrawPointerBox(entry, true);
    for (const PointerChoice& p : PointerTable)
      PutInside(p.x, p.y, Palette[PalPointerChar], std::string(1, static_cast<char>(p.code)));
    KeyCode key = ReadKeyCode();
    // The box is removed before the key is handled, since entry may change and the old position
    // would be lost.
    DrawPointerBox(entry, false);
    if (key == KeyClick) {
      // Looked up before SettingsClick, which would report a click on a character merely as one
      // inside the window. Entries count from 1, so 0 can mean that none was hit.
      int at = PointerEntryAt(Mouse.MouseCol, Mouse.MouseRow);
      if (at) {
        entry = at;
        continue;
      }
      key = SettingsClick(key);
    }
    if (key == KeyEsc) break;
    if (key == KeyEnter) {
      char ch = static_cast<char>(PointerTable[entry - 1].code);
      if (AskYesNo(" Set new mouse pointer as : " + std::string(1, ch))) {
        Config.PointerChar = PointerTable[entry - 1].code;
        // The mouse is set up again after the new character is in Config. Answering No skips both
        // and stays in the dialog with the same entry.
        MouseInit();
        break;
      }
      continue;
    }
    entry = PointerEntryAfter(key, entry);
  }
  PopScreen();
}

void RunMousePointer() {
  if (!Mouse.MousePresent) {
    ShowMessage(MsgMouseNotActive);
    return;
  }
  SetMousePointer();
}

// ---- printer control code ----------------------------------------------------------------

std::string PrinterCodeShown(std::string_view code) {
  std::string shown(code);
  for (char& ch : shown)
    if (ch == Esc) ch = Backslash;
  return shown;
}

std::string PrinterCodeStored(std::string_view shown) {
  // The text is cut to length first and trailing blanks go after that, so padding from the field
  // is not stored. Typing \E followed by two blanks stores two characters, Esc and E.
  std::string code = TrimRight(CutTo(shown, PrinterCodeLength));
  for (char& ch : code)
    if (ch == Backslash) ch = Esc;
  return code;
}

void SetPrinterControlCode() {
  PushScreen();
  OpenWindow({7, 6, 45, 10, 1, Palette[PalFieldWindow], "Printer Control Code"});
  BeginPane(1, Palette[PalField]);
  PutText(4, 2, Palette[PalField], " ");
  std::string field = FieldText(PrinterCodeShown(Config.PrinterCode), PrinterCodeLength);
  for (;;) {
    uint8_t result = EditField(field, 5, 2, PrinterCodeLength, 1, PickNone);
    if (result == FieldCancelled) break;
    // Results other than accept or cancel reopen the same field with its text intact, and so does
    // answering No below.
    if (result != FieldAccepted) continue;
    std::string text = FieldValue(field, false);
    if (AskYesNo(" Accept Printer Control Code : " + (text.empty() ? "<empty>" : text))) {
      Config.PrinterCode = PrinterCodeStored(text);
      break;
    }
  }
  PopScreen();
}

}  // namespace disklore

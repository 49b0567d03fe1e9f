// Direct screen output, windows, the main-screen furniture and the date text.
#include "screen/screen_output.h"

#include <gtest/gtest.h>

#include <string>

#include "common/stamp_text.h"
#include "data/config_file.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "platform/scripted_backend.h"
#include "platform/terminal_backend.h"
#include "platform/video.h"
#include "screen/palette.h"
#include "screen/screen_state.h"

using namespace disklore;

namespace {

// Drives the direct screen output functions and compares the result cell by cell with what video
// memory should hold, at columns and rows counted from 1. The tests share global state: the
// current window and cursor in Console, the clear attribute, Config, Palette and the cell buffer.
// The fixture therefore resets that state before each test, and loops that need a blank screen set
// the video mode again for each case. Time and sound come from the scripted backend, so clock
// texts and beeps are checked against a virtual clock without waiting.
const char H1 = '\xC4';  // single horizontal line

class ScreenOutput : public ::testing::Test {
 protected:
  ScriptedBackend backend;
  void SetUp() override {
    ResetScreenState();
    Config.HelpLevel = 1;
    Config.BeeperTone = 880;
    Config.CursorStart = 6;
    Config.CursorEnd = 7;
    backend.hasMouse = false;
    SetVideoMode(3);
    SetWholeScreen();
  }
  static std::string Text(int col, int row, int len) {
    return ScriptedBackend::Text(col, row, len);
  }
  static uint8_t Attr(int col, int row) { return ScriptedBackend::Attr(col, row); }
  // Returned unsigned, so the expected characters are cast to uint8_t before comparing: where char
  // is signed, '\xDA' is -38 while the cell holds 218.
  static uint8_t Ch(int col, int row) { return CellAt(col, row)->ch; }
};

TEST_F(ScreenOutput, PutTextAbsRunsOnToTheNextRowAndStopsAtTheLastCell) {
  // With 80 columns, a and b fill columns 79 and 80 and c goes on at column 1 of row 2, in the
  // same attribute.
  PutTextAbs(79, 1, 0x1E, "abc");
  EXPECT_EQ(Text(79, 1, 2), "ab");
  EXPECT_EQ(Text(1, 2, 1), "c");
  EXPECT_EQ(Attr(1, 2), 0x1E);

  // The first cell is kept so that a write running round from the end of the screen to its start
  // would be noticed.
  Cell before = VideoMemory[0];
  PutTextAbs(79, 25, 0x1E, "wxyz");  // y and z would fall past the screen
  EXPECT_EQ(Text(79, 25, 2), "wx");
  EXPECT_EQ(VideoMemory[0], before);
}

TEST_F(ScreenOutput, PutTextAndNumbersUseTheCurrentWindow) {
  SetWindow(10, 5, 40, 12);
  // Positions count from 1 inside the window: column 10 + 2 - 1 = 11, row 5 + 3 - 1 = 7.
  PutText(2, 3, 0x70, "Hi");
  EXPECT_EQ(Text(11, 7, 2), "Hi");
  EXPECT_EQ(Attr(11, 7), 0x70);

  // The width is 6 and the number is set to the right, so -42 gets three blanks before it.
  // Position 1,1 is the window's corner at 10,5.
  PutNumberRel(1, 1, 6, 0x07, -42);
  EXPECT_EQ(Text(10, 5, 6), "   -42");
  // The window is still set but has no effect here: the seven digits follow five blanks from
  // column 1 of the screen, and the last one is in column 12.
  PutNumber(1, 1, 0x04, 1234567);  // absolute, 12 columns
  EXPECT_EQ(Text(1, 1, 12), "     1234567");
  EXPECT_EQ(Attr(12, 1), 0x04);
}

TEST_F(ScreenOutput, OpenWindowFramesClearsAndMakesTheInteriorCurrent) {
  struct Case {
    uint8_t style;
    std::string corners;  // top-left, top-right, bottom-right, bottom-left
    char horizontal, vertical;
  };
  for (const Case& c :
       {Case{1, "\xDA\xBF\xD9\xC0", '\xC4', '\xB3'}, Case{2, "\xC9\xBB\xBC\xC8", '\xCD', '\xBA'}}) {
    // The style is a uint8_t, which would be printed as a character; the cast makes the trace show
    // a number.
    SCOPED_TRACE(int(c.style));
    SetVideoMode(3);
    SetWholeScreen();
    // Differs from the window's 0x70 on purpose: finding 0x70 at 11,6 below shows that the
    // interior is cleared in the window's own attribute.
    SetClearAttr(0x07);
    PutTextAbs(9, 5, 0x07, "x");  // just outside the window
    OpenWindow({10, 5, 30, 9, c.style, 0x70, "Title"});
    EXPECT_EQ(Ch(10, 5), uint8_t(c.corners[0]));
    EXPECT_EQ(Ch(30, 5), uint8_t(c.corners[1]));
    EXPECT_EQ(Ch(30, 9), uint8_t(c.corners[2]));
    EXPECT_EQ(Ch(10, 9), uint8_t(c.corners[3]));
    // Two line characters in columns 11 and 12 come before the title, which takes columns 13 to 19
    // with its blanks; the line goes on at column 20.
    EXPECT_EQ(Text(11, 5, 2), std::string(2, c.horizontal));
    EXPECT_EQ(Text(11, 9, 19), std::string(19, c.horizontal));
    EXPECT_EQ(Ch(10, 7), uint8_t(c.vertical));
    EXPECT_EQ(Ch(30, 7), uint8_t(c.vertical));
    EXPECT_EQ(Text(13, 5, 7), " Title ");
    EXPECT_EQ(Ch(20, 5), uint8_t(c.horizontal));
    EXPECT_EQ(Text(11, 6, 19), std::string(19, ' '));
    EXPECT_EQ(Attr(11, 6), 0x70);
    EXPECT_EQ(Attr(10, 5), 0x70);
    EXPECT_EQ(Text(9, 5, 1), "x");
    EXPECT_EQ(Console.textAttr, 0);
    // The frame takes one cell on each side, so 10..30 by 5..9 leaves 11..29 by 6..8 for text. The
    // cursor position is relative to that interior.
    EXPECT_EQ(Console.left, 11);
    EXPECT_EQ(Console.top, 6);
    EXPECT_EQ(Console.right, 29);
    EXPECT_EQ(Console.bottom, 8);
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
  }
  // Without a title the top line is unbroken.
  OpenWindow({10, 5, 30, 9, 1, 0x70, ""});
  EXPECT_EQ(Text(11, 5, 19), std::string(19, H1));
}

TEST_F(ScreenOutput, ClearWindowUsesTheClearAttributeAndHomesTheCursor) {
  SetWindow(5, 5, 8, 6);
  PutText(1, 1, 0x07, "abcd");
  // Moves the cursor away from 1,1; otherwise the check for the home position would pass without
  // ClearWindow doing anything.
  GotoXY(3, 2);
  SetClearAttr(0x1F);
  ClearWindow();
  EXPECT_EQ(Text(5, 5, 4), "    ");
  EXPECT_EQ(Attr(8, 6), 0x1F);
  // Column 9 is the first one right of the window 5..8 and must keep the attribute it had.
  EXPECT_EQ(Attr(9, 6), 0x07);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
}

TEST_F(ScreenOutput, MainFrameTopStyleVariesBottomIsAlwaysSingle) {
  for (int style : {1, 2}) {
    SCOPED_TRACE(style);
    SetVideoMode(3);
    DrawMainFrame(style);
    // Six characters: the corners clockwise from the top left, then the horizontal and the
    // vertical line.
    std::string top = style == 1 ? "\xDA\xBF\xD9\xC0\xC4\xB3" : "\xC9\xBB\xBC\xC8\xCD\xBA";
    EXPECT_EQ(Ch(1, 1), uint8_t(top[0]));
    EXPECT_EQ(Ch(80, 1), uint8_t(top[1]));
    EXPECT_EQ(Ch(80, 3), uint8_t(top[2]));
    EXPECT_EQ(Ch(1, 3), uint8_t(top[3]));
    EXPECT_EQ(Text(2, 1, 78), std::string(78, top[4]));
    EXPECT_EQ(Text(2, 3, 78), std::string(78, top[4]));
    EXPECT_EQ(Ch(1, 2), uint8_t(top[5]));
    EXPECT_EQ(Ch(80, 2), uint8_t(top[5]));
    // The expected text does not depend on style: a corner, 78 line characters and a corner fill
    // the 80 columns of the lower box in both rounds.
    EXPECT_EQ(Text(1, 23, 80), "\xDA" + std::string(78, H1) + "\xBF");
    EXPECT_EQ(Text(1, 25, 80), "\xC0" + std::string(78, H1) + "\xD9");
    EXPECT_EQ(Ch(1, 24), 0xB3);
    EXPECT_EQ(Ch(80, 24), 0xB3);
    for (int col : {1, 40, 80}) {
      EXPECT_EQ(Attr(col, 1), 0x02);
      EXPECT_EQ(Attr(col, 25), 0x02);
    }
    EXPECT_EQ(Text(2, 2, 78), std::string(78, ' '));  // the menu bar row is left alone
  }
}

TEST_F(ScreenOutput, TitleIsCentredInLineCharactersUpToFortyColumns) {
  struct Case {
    std::string title;
    std::string row1;  // from column 21
  };
  std::string title40(40, 'T');
  std::string title41(41, 'U');
  // The title with a blank on each side is filled up to 40 columns, an odd rest being rounded up
  // on both sides. Ten letters leave 40 - 12 = 28, so 14 each; nine leave 29, so 15 each and 41
  // columns in total. From 40 letters on no line characters are left, and the title is not cut.
  const Case cases[] = {
      {"Disk-Lore!", std::string(14, H1) + " Disk-Lore! " + std::string(14, H1)},
      {"Odd-Title", std::string(15, H1) + " Odd-Title " + std::string(15, H1)},  // 41 columns
      {title40, " " + title40 + " "},
      {title41, " " + title41 + " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    SetVideoMode(3);
    ShowTitle(c.title);
    EXPECT_EQ(Text(21, 1, int(c.row1.size())), c.row1);
    EXPECT_EQ(Text(21 + int(c.row1.size()), 1, 1), " ");  // nothing after it
    EXPECT_EQ(Attr(21, 1), 0x02);
    // The line in row 25 covers columns 20 to 59 whatever the length of the title; its neighbours
    // 19 and 60 stay blank.
    EXPECT_EQ(Text(20, 25, 40), std::string(40, H1));
    EXPECT_EQ(Text(19, 25, 1), " ");
    EXPECT_EQ(Text(60, 25, 1), " ");
  }
}

TEST_F(ScreenOutput, HelpLineIsCentredInSixtyTwoColumns) {
  std::string exact62(62, 'h');
  struct Case {
    std::string text;
    std::string shown;
  };
  // An odd rest puts the extra blank on the left: 62 - 5 = 57 gives 29 before "Hello" and 28 after
  // it. Text beyond 62 characters is cut off.
  const Case cases[] = {
      {"", std::string(62, ' ')},
      {"Hello", std::string(29, ' ') + "Hello" + std::string(28, ' ')},
      {exact62, exact62},
      {exact62 + "tail", exact62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ShowHelp(c.text);
    EXPECT_EQ(Text(9, 24, 62), c.shown);
    EXPECT_EQ(Attr(9, 24), 0x0E);
    EXPECT_EQ(Attr(70, 24), 0x0E);
    EXPECT_EQ(Text(8, 24, 1), " ");
    // The field is columns 9 to 70, so the first letter of "tail" would appear here if the text
    // were not cut.
    EXPECT_EQ(Text(71, 24, 1), " ");
  }
}

TEST_F(ScreenOutput, HelpLineShowsTheDateAndTimeWhenHelpIsOff) {
  Config.HelpLevel = 0;
  // Hours past 12 are shown less 12, so 13:07 reads 1:07. The 36 characters leave 62 - 36 = 26
  // blanks, 13 on each side.
  backend.SetTime(1995, 5, 1, 13, 7);
  ShowHelp("Ignored text");
  std::string when = "Monday        May 1,1995        1:07";  // 36 characters
  EXPECT_EQ(Text(9, 24, 62), std::string(13, ' ') + when + std::string(13, ' '));
}

TEST_F(ScreenOutput, HelpLineClockKeepsTimeWhileInSight) {
  Config.HelpLevel = 0;
  // Starting 20 seconds into the minute leaves 40 seconds until the text changes.
  backend.SetTime(1995, 5, 1, 13, 7, 20);
  ShowHelp("Ignored text");
  EXPECT_EQ(HelpClockWaitMs(), 40 * 1000) << "the next change is at the full minute";
  // One second short of the full minute, so a refresh must still show 1:07; the further second
  // below brings 1:08.
  backend.virtualMs += 39 * 1000;
  RefreshHelpClock();
  EXPECT_NE(Text(9, 24, 62).find("1:07"), std::string::npos);
  backend.virtualMs += 1000;
  RefreshHelpClock();
  EXPECT_NE(Text(9, 24, 62).find("1:08"), std::string::npos);
  // A window over the line: nothing to keep up, and nothing drawn over the window.
  PutTextAbs(30, 24, 0x70, "window");
  // The text in columns 30 to 35 lies within the clock's 9 to 70. The answer -1 means that there
  // is no change to wait for.
  EXPECT_EQ(HelpClockWaitMs(), -1);
  // Lets a full minute pass, so that the clock has a new text and a refresh that ignored the
  // window would overwrite it.
  backend.virtualMs += 60 * 1000;
  RefreshHelpClock();
  EXPECT_EQ(Text(30, 24, 6), "window");
  // With help ON the line shows a hint, which has no deadline.
  Config.HelpLevel = 1;
  ShowHelp("a hint");
  EXPECT_EQ(HelpClockWaitMs(), -1);
}

TEST_F(ScreenOutput, SearchListFlagReplacesTheFrameLine) {
  DrawMainFrame(1);
  // ShowSearchListFlag draws from this value, so it has to be set before the call, here and when
  // switching off.
  Slist.SearchListOn = true;
  ShowSearchListFlag();
  EXPECT_EQ(Text(34, 23, 13), " Search List ");
  EXPECT_EQ(Attr(34, 23), 0x03);
  EXPECT_EQ(Text(47, 23, 2), std::string(2, H1));  // the last two line characters stay
  EXPECT_EQ(Attr(47, 23), 0x02);

  Slist.SearchListOn = false;
  ShowSearchListFlag();
  // Switching off puts line characters back over columns 34 to 48 in the frame's attribute, which
  // removes the 13 characters of the flag.
  EXPECT_EQ(Text(34, 23, 15), std::string(15, H1));
  EXPECT_EQ(Attr(34, 23), 0x02);
}

TEST_F(ScreenOutput, InitVideoChoosesModeAndPalette) {
  struct Case {
    uint8_t adapterMode;
    bool monoSwitch;
    uint8_t modeAfter;
    uint8_t entry33, entry9, entry14;
  };
  // Modes 0 and 1 are changed to 2 and 3, while 3 and 7 stay. Entry 33 becomes 0x0A with either
  // the switch or mode 7; entries 9 and 14 have the same value in both palettes.
  const Case cases[] = {
      {3, false, 3, 0x4F, 0x1E, 0x02}, {0, false, 2, 0x4F, 0x1E, 0x02},
      {1, false, 3, 0x4F, 0x1E, 0x02}, {3, true, 3, 0x0A, 0x1E, 0x02},  // MONO on a colour adapter
      {7, false, 7, 0x0A, 0x1E, 0x02},
  };
  for (const Case& c : cases) {
    // Joins both inputs into one number for the trace: 31 is mode 3 with the switch on, 30 the
    // same mode without it.
    SCOPED_TRACE(int(c.adapterMode) * 10 + c.monoSwitch);
    // The palette outlives a case. Without this the mode 7 case would find the 0x0A left by the
    // case before it and pass even if InitVideo chose nothing.
    UseColourPalette();
    Program.MonoMode = c.monoSwitch;
    SetAdapterMode(c.adapterMode);
    PutTextAbs(1, 1, 0x1F, "junk");
    InitVideo();
    EXPECT_EQ(GetVideoMode(), c.modeAfter);
    EXPECT_EQ(Text(1, 1, 4), "    ");
    // Needs the namespace, because inside these tests the plain name ScreenOutput means the
    // fixture class.
    EXPECT_EQ(disklore::ScreenOutput.ScreenWidth, 80);
    EXPECT_EQ(Palette[33], c.entry33);
    EXPECT_EQ(Palette[9], c.entry9);
    EXPECT_EQ(Palette[14], c.entry14);
    // MONO on a colour adapter shows the monochrome values in their colours.
    EXPECT_EQ(MonochromeDisplay(), c.adapterMode == 7) << "shown without colours";
    if (c.monoSwitch) {  // the Error box light green on black, in colour
      // The low four bits of 0x0A give foreground 10 and the high four give background 0.
      TerminalLook errorBox = LookOfAttr(Palette[33], 256, MonochromeDisplay());
      EXPECT_EQ(errorBox.fg, 10);
      EXPECT_EQ(errorBox.bg, 0);
    }
  }
  // Every entry the monochrome variant keeps in colour.
  UseColourPalette();
  UseMonoPalette();
  for (int n : {9, 26, 27, 28, 39, 40, 41}) EXPECT_EQ(Palette[n], ColourPalette[n]) << n;
  EXPECT_EQ(Palette[12], 0x1F);
  EXPECT_EQ(Palette[24], 0x1F);
}

TEST_F(ScreenOutput, CursorShapeAndBeeper) {
  CursorShow();
  EXPECT_TRUE(disklore::ScreenOutput.CursorShown);
  EXPECT_EQ(Cursor.startLine, 6);
  EXPECT_EQ(Cursor.endLine, 7);
  CursorHide();
  EXPECT_FALSE(disklore::ScreenOutput.CursorShown);
  // A hidden cursor has 0x20 in both lines, and CursorVisible reports false for that shape.
  EXPECT_EQ(Cursor.startLine, 0x20);
  EXPECT_EQ(Cursor.endLine, 0x20);
  EXPECT_FALSE(CursorVisible());

  uint64_t t0 = backend.virtualMs;
  Beep(100);
  // The tone is started with 880 and ended with 0; the 100 ms between them pass on the virtual
  // clock.
  EXPECT_EQ(backend.tones, (std::vector<uint32_t>{880, 0}));
  EXPECT_EQ(backend.virtualMs - t0, 100u);

  // A tone of zero or below makes Beep return at once: no tone is sent and the 800 ms are not
  // waited either.
  for (int32_t silent : {0, -5}) {
    Config.BeeperTone = silent;
    backend.tones.clear();
    t0 = backend.virtualMs;
    Beep(800);
    EXPECT_TRUE(backend.tones.empty());
    EXPECT_EQ(backend.virtualMs, t0);
  }
}

TEST_F(ScreenOutput, EditorFrameSurroundsTheTextArea) {
  SetClearAttr(0x05);
  // The first four values are column, row, width and height of the text area: 3 + 76 - 1 = 78 and
  // 6 + 15 - 1 = 20 give its last column and row. The frame lies further out, leaving room between
  // it and the text.
  DrawEditorFrame({3, 6, 76, 15, 0x05, "NotePad"});
  // Frame on columns 1..80, rows 3..22.
  EXPECT_EQ(Ch(1, 3), 0xDA);
  EXPECT_EQ(Ch(80, 3), 0xBF);
  EXPECT_EQ(Ch(80, 22), 0xD9);
  EXPECT_EQ(Ch(1, 22), 0xC0);
  EXPECT_EQ(Ch(1, 10), 0xB3);
  EXPECT_EQ(Text(4, 3, 7), "NotePad");
  EXPECT_EQ(Attr(4, 3), 0x0F);
  EXPECT_EQ(Text(61, 22, 17), "[ F1 - Commands ]");
  EXPECT_EQ(Attr(61, 22), 0x05);
  EXPECT_EQ(Attr(2, 4), 0x05);  // the interior was cleared
  // The current window is the text area, not the whole interior of the frame.
  EXPECT_EQ(Console.left, 3);
  EXPECT_EQ(Console.top, 6);
  EXPECT_EQ(Console.right, 78);
  EXPECT_EQ(Console.bottom, 20);
}

TEST_F(ScreenOutput, DateTimeTextShortAndLong) {
  struct Case {
    int year, month, day, hour, minute;
    std::string shortForm, longForm;
  };
  // Hour 0 stays 0 and 12 stays 12, while 13 becomes 1 and 23 becomes 11, with no mark for the
  // half of the day. SetTime is given no weekday, so the name must follow from the date.
  const Case cases[] = {
      {1995, 5, 1, 0, 5, "May 1,1995", "Monday        May 1,1995        0:05"},
      {1995, 5, 1, 12, 30, "May 1,1995", "Monday        May 1,1995        12:30"},
      {1995, 5, 1, 13, 7, "May 1,1995", "Monday        May 1,1995        1:07"},
      {2024, 9, 11, 23, 59, "September 11,2024", "Wednseday        September 11,2024        11:59"},
      {2000, 12, 31, 9, 0, "December 31,2000", "Sunday        December 31,2000        9:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longForm);
    backend.SetTime(c.year, c.month, c.day, c.hour, c.minute);
    EXPECT_EQ(DateTimeText(false), c.shortForm);
    EXPECT_EQ(DateTimeText(true), c.longForm);
  }
}

}  // namespace

// What the terminal shows: the code page table, the colours of DOS attributes, the frame
// with the mouse pointer, the cells a Present must send, and the text left at the end.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "platform/mouse_driver.h"
#include "platform/terminal_backend.h"

namespace disklore {
namespace {

TEST(TerminalScreen, CodePageSpotChecks) {
  const std::vector<std::pair<uint8_t, char32_t>> cases = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x1E, U'\u25B2'}, {0x41, U'A'},
      {0x7F, U'\u2302'}, {0x82, U'\u00E9'}, {0xAE, U'\u00AB'}, {0xAF, U'\u00BB'}, {0xB3, U'\u2502'},
      {0xBA, U'\u2551'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xBB, U'\u2557'}, {0xDA, U'\u250C'},
      {0xD9, U'\u2518'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'},
      {0xFF, U'\u00A0'},
  };
  for (auto [byte, cp] : cases)
    EXPECT_EQ(static_cast<uint32_t>(Cp437ToUnicode(byte)), static_cast<uint32_t>(cp)) << int(byte);
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB x\xFA"), "\u2554\u2550\u2557 x\u00B7");
}

TEST(TerminalScreen, EveryGlyphIsOneCellWideAndTypedCharactersMapBack) {
  ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8"));
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(cp)), 1) << b;
    EXPECT_TRUE(seen.insert(cp).second) << "two bytes show the same character: " << b;
    // Typing gives every printable byte back, never a control code.
    uint8_t typed = UnicodeToCp437(cp);
    if (b < 0x20 || b == 0x7F)
      EXPECT_EQ(typed, 0) << b;
    else
      EXPECT_EQ(typed, b) << b;
  }
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), 0);  // the euro sign is not in the code page
}

TEST(TerminalScreen, DosColoursSwapRedAndBlue) {
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(AnsiColourOf(c), ansi[c]) << c;
}

TEST(TerminalScreen, AttributesBecomeTerminalLooks) {
  struct Case {
    uint8_t attr;
    int colours;
    bool mono;
    TerminalLook look;
  };
  const std::vector<Case> cases = {
      {0x07, 256, false, {7, 0, false, false, false}},
      {0x1F, 256, false, {15, 4, false, false, false}},  // bright white on blue
      {0x4E, 256, false, {11, 1, false, false, false}},  // yellow on red
      {0x6E, 16, false, {11, 3, false, false, false}},   // yellow on brown
      {0x9F, 256, false, {15, 4, false, false, false}},  // blink ignored
      {0x1F, 8, false, {7, 4, true, false, false}},      // bright as bold on 8 colours
      {0x30, 8, false, {0, 6, false, false, false}},
      {0x07, 256, true, {7, 0, false, false, false}},
      {0x0F, 256, true, {7, 0, true, false, false}},
      {0x70, 256, true, {7, 0, false, false, true}},
      {0x01, 256, true, {7, 0, false, true, false}},
      {0x09, 256, true, {7, 0, true, true, false}},
      {0x87, 256, true, {7, 0, true, false, false}},  // blinking text shown bright
      {0x1E, 256, true, {7, 0, true, false, false}},  // no colours in monochrome
      {0x30, 256, true, {7, 0, false, false, true}},
      {0x70, 0, false, {7, 0, false, false, true}},  // no colours at all
  };
  for (const Case& c : cases) {
    TerminalLook l = LookOfAttr(c.attr, c.colours, c.mono);
    EXPECT_TRUE(l == c.look) << std::hex << int(c.attr) << std::dec << " colours " << c.colours
                             << " mono " << c.mono << ": got fg " << l.fg << " bg " << l.bg
                             << " bold " << l.bold << " ul " << l.underline << " rev " << l.reverse;
  }
}

ScreenCells BlankScreen() {
  ScreenCells s;
  s.fill(Cell{' ', 0x07});
  return s;
}

TEST(TerminalScreen, NoticeBreaksBetweenWords) {
  const std::string text(TerminalTooSmallText);
  for (int width : {79, 60, 30, 12}) {
    std::vector<std::string> lines = WrapWords(text, width);
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), static_cast<size_t>(width)) << line;
      EXPECT_NE(line.front(), ' ');
      EXPECT_NE(line.back(), ' ');
      joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, text) << "no word split, none lost, at width " << width;
  }
  // Only a word longer than the line is cut.
  EXPECT_EQ(WrapWords("ab abcdefgh c", 4), (std::vector<std::string>{"ab", "abcd", "efgh", "c"}));
}

TEST(TerminalScreen, OnlyChangedCellsAreSent) {
  ScreenCells shown = BlankScreen();
  ScreenCells wanted = shown;
  EXPECT_TRUE(ChangedCells(shown, wanted).empty());
  wanted[11 * 80 + 39].ch = 'Z';     // column 40, row 12
  wanted[24 * 80 + 79].attr = 0x1F;  // the last cell, attribute only
  EXPECT_EQ(ChangedCells(shown, wanted), (std::vector<int>{11 * 80 + 39, 24 * 80 + 79}));
}

TEST(TerminalScreen, FrameDrawsThePointerWithTheDriverMasks) {
  ScreenCells video = BlankScreen();
  video[4 * 80 + 9] = Cell{'A', 0x1F};
  MouseDriver.screenMask = 0x0000;
  MouseDriver.cursorMask = 0x6E00 | 0x10;
  ScreenCells frame = ComposeFrame(video, true, 9 * 8, 4 * 8);
  EXPECT_EQ(frame[4 * 80 + 9], (Cell{0x10, 0x6E}));
  EXPECT_EQ(ChangedCells(video, frame), std::vector<int>{4 * 80 + 9});
  EXPECT_TRUE(ChangedCells(video, ComposeFrame(video, false, 9 * 8, 4 * 8)).empty());
  // The default masks invert the cell's attribute and keep its character.
  MouseDriver.screenMask = 0x77FF;
  MouseDriver.cursorMask = 0x7700;
  EXPECT_EQ(ComposeFrame(video, true, 9 * 8, 4 * 8)[4 * 80 + 9], (Cell{'A', 0x60}));
}

TEST(TerminalScreen, ExitTextKeepsRowsUpToTheLastNonBlankOne) {
  ScreenCells s = BlankScreen();
  EXPECT_EQ(ScreenTextForExit(s), "");
  const std::string first = "Fatal error";
  for (size_t i = 0; i < first.size(); ++i) s[i].ch = static_cast<uint8_t>(first[i]);
  s[2 * 80 + 0].ch = 0xC9;
  s[2 * 80 + 1].ch = 0;  // shown as a blank
  s[2 * 80 + 2].ch = 'x';
  s[3 * 80 + 0].ch = 0;  // a row of zeros is blank too
  EXPECT_EQ(ScreenTextForExit(s), "Fatal error\n\n\u2554 x\n");
}

TEST(TerminalScreen, ExitTextInColourKeepsEachRunsLook) {
  // A fatal file error as it is drawn: yellow on black, then light grey.
  ScreenCells s = BlankScreen();
  auto put = [&](int row, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i)
      s[row * 80 + i] = {static_cast<uint8_t>(text[i]), attr};
  };
  put(0, "Error #2", 0x0E);
  put(1, "ok", 0x07);
  s[1 * 80 + 2] = {'!', 0x1F};  // bright white on blue
  EXPECT_EQ(ScreenTextForExitInColour(s, 256, false),
            "\x1b[0;93;40mError #2\x1b[0m\n"
            "\x1b[0;37;40mok\x1b[0;97;44m!\x1b[0m\n");
  // Eight colours: the bright half as bold.
  EXPECT_EQ(ScreenTextForExitInColour(s, 8, false).substr(0, 14), "\x1b[0;1;33;40mEr");
  // No colours at all: plain text, as before.
  EXPECT_EQ(ScreenTextForExitInColour(s, 2, false), "Error #2\nok!\n");
}

}  // namespace
}  // namespace disklore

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

// The line-drawing pairs of a VT100-like terminal (xterm's acsc), and one that lacks some.
constexpr std::string_view XtermAcsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
constexpr std::string_view LinesOnlyAcsc = "jjkkllmmnnqqttuuvvwwxx";

// How a cell's character is written: its bytes, or "<acs>" and the line-drawing letter.
std::string Written(uint8_t ch, TerminalCharset cs, std::string_view acsc) {
  TerminalGlyph g = GlyphOf(ch, cs, acsc);
  if (g.lineDrawing) return "<acs>" + std::string(1, static_cast<char>(g.ch));
  return BytesOf(g, cs);
}

TEST(TerminalScreen, EachCharacterSetWritesTheCodePageItsOwnWay) {
  using CS = TerminalCharset;
  struct Case {
    uint8_t ch;
    std::string utf8, latin1, ascii, asciiNoAcs;
  };
  const std::vector<Case> cases = {
      {'A', "A", "A", "A", "A"},
      {0x00, " ", " ", " ", " "},
      {0xC4, "\xe2\x94\x80", "<acs>q", "<acs>q", "-"},  // single horizontal
      {0xCD, "\xe2\x95\x90", "<acs>q", "<acs>q", "-"},  // double horizontal
      {0xBA, "\xe2\x95\x91", "<acs>x", "<acs>x", "|"},  // double vertical
      {0xC9, "\xe2\x95\x94", "<acs>l", "<acs>l", "+"},  // double upper left
      {0xD9, "\xe2\x94\x98", "<acs>j", "<acs>j", "+"},  // single lower right
      {0xC5, "\xe2\x94\xbc", "<acs>n", "<acs>n", "+"},  // cross
      {0xB0, "\xe2\x96\x91", "<acs>a", "<acs>a", "#"},  // light shade
      {0xDB, "\xe2\x96\x88", "#", "#", "#"},            // full block: not in xterm's acsc
      {0x82, "\xc3\xa9", "\xe9", "?", "?"},             // é
      {0x81, "\xc3\xbc", "\xfc", "?", "?"},             // ü
      {0xAB, "\xc2\xbd", "\xbd", "?", "?"},             // ½
      {0xF8, "\xc2\xb0", "\xb0", "<acs>f", "?"},        // °
      {0xFA, "\xc2\xb7", "\xb7", ".", "."},             // the fields' middle dot
      {0xFF, "\xc2\xa0", " ", " ", " "},                // no-break space
      {0x1E, "\xe2\x96\xb2", "^", "^", "^"},            // xterm's acsc has no arrows
      {0x7F, "\xe2\x8c\x82", "?", "?", "?"},            // never DEL itself
      {0x9B, "\xc2\xa2", "\xa2", "?", "?"},             // ¢, whose byte is CSI in 8 bits
      {0x9E, "\xe2\x82\xa7", "?", "?", "?"},            // peseta sign
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.ch));
    EXPECT_EQ(Written(c.ch, CS::Utf8, XtermAcsc), c.utf8);
    EXPECT_EQ(Written(c.ch, CS::Latin1, XtermAcsc), c.latin1);
    EXPECT_EQ(Written(c.ch, CS::Ascii, XtermAcsc), c.ascii);
    EXPECT_EQ(Written(c.ch, CS::Ascii, {}), c.asciiNoAcs);
  }
  // Outside UTF-8 nothing an 8-bit terminal takes as a control is ever written: no byte
  // 80h-9Fh (nor a control below 20h or DEL), ASCII only in ASCII, and only line-drawing
  // letters the terminal lists.
  for (CS cs : {CS::Latin1, CS::Ascii})
    for (std::string_view acsc : {XtermAcsc, LinesOnlyAcsc, std::string_view()})
      for (int ch = 0; ch < 256; ++ch) {
        TerminalGlyph g = GlyphOf(static_cast<uint8_t>(ch), cs, acsc);
        SCOPED_TRACE(ch);
        if (g.lineDrawing) {
          EXPECT_NE(acsc.find(static_cast<char>(g.ch)), std::string_view::npos);
          continue;
        }
        ASSERT_EQ(BytesOf(g, cs).size(), 1u);
        EXPECT_TRUE(g.ch >= 0x20 && g.ch != 0x7F && !(g.ch >= 0x80 && g.ch <= 0x9F));
        EXPECT_LT(g.ch, cs == CS::Ascii ? 0x80u : 0x100u);
      }
}

TEST(TerminalScreen, CharacterSetComesFromTheLocaleUnlessTheSettingNamesOne) {
  using CS = TerminalCharset;
  struct Case {
    const char* codeset;
    const char* setting;
    CS expect;
  };
  const Case cases[] = {
      {"UTF-8", nullptr, CS::Utf8},
      {"utf8", nullptr, CS::Utf8},
      {"ISO-8859-1", nullptr, CS::Latin1},
      {"ANSI_X3.4-1968", nullptr, CS::Ascii},
      {"ISO-8859-15", nullptr, CS::Ascii},
      {"KOI8-R", nullptr, CS::Ascii},
      {"UTF-8", "ascii", CS::Ascii},
      {"ANSI_X3.4-1968", "UTF-8", CS::Utf8},
      {"ANSI_X3.4-1968", "Latin1", CS::Latin1},
      {"ISO-8859-1", "bogus", CS::Latin1},
      {"UTF-8", "", CS::Utf8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseCharset(c.codeset, c.setting), c.expect)
        << c.codeset << " / " << (c.setting ? c.setting : "(none)");
}

TEST(TerminalScreen, MouseStaysOffUnderGnuScreenUnlessTheSettingSaysOn) {
  struct Case {
    const char* term;
    bool reports, tmux, sty;
    const char* setting;
    bool expect;
  };
  const Case cases[] = {
      {"xterm-256color", true, false, false, nullptr, true},
      {"screen.xterm-256color", true, false, true, nullptr, false},  // GNU screen
      {"screen", true, true, true, nullptr, false},                  // screen inside tmux
      {"screen", true, false, false, nullptr, false},                // screen, over ssh
      {"screen-256color", true, true, false, nullptr, true},         // tmux's own TERM
      {"tmux-256color", true, true, false, nullptr, true},
      {"screen", true, false, true, "on", true},
      {"screen", true, false, true, "ON", true},
      {"xterm", true, false, false, "off", false},
      {"vt100", false, false, false, nullptr, false},
      {"vt100", false, false, false, "on", true},
      {"screen", true, false, true, "maybe", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MouseWanted(c.term, c.reports, c.tmux, c.sty, c.setting), c.expect)
        << c.term << " tmux " << c.tmux << " sty " << c.sty;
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
  // Outside UTF-8 the text is in the terminal's set, lines as plain ASCII.
  s[2 * 80 + 2].ch = 0x82;  // é
  EXPECT_EQ(ScreenTextForExit(s, TerminalCharset::Latin1), "Fatal error\n\n+ \xe9\n");
  EXPECT_EQ(ScreenTextForExit(s, TerminalCharset::Ascii), "Fatal error\n\n+ ?\n");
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

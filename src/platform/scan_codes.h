// Scan codes of the PC keyboard as the BIOS reports them: beside an ordinary character, or
// with character 0 for an extended key. These numbers are named here once; the terminal
// decoder makes them, the key reader turns them into KeyCodes and the tests script them.
#pragma once
#include <cstdint>
#include <string_view>

namespace disklore {

// Ordinary keys.
constexpr uint8_t ScanEsc = 1;
constexpr uint8_t ScanBackspace = 14;
constexpr uint8_t ScanTab = 15;
constexpr uint8_t ScanShiftTab = 15;  // with character 0
constexpr uint8_t ScanEnter = 28;
constexpr uint8_t ScanBackslash = 43;
constexpr uint8_t ScanSpace = 57;

// The key of the three letter rows that types `c` unshifted (letters in either case; with
// Alt held a letter's key is the Alt-letter extended key); 0 for any other character.
constexpr uint8_t ScanOfLetter(char c) {
  constexpr std::string_view rows[] = {"qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
  constexpr uint8_t rowStart[] = {16, 30, 44};
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (int r = 0; r < 3; ++r)
    if (auto p = rows[r].find(c); p != std::string_view::npos)
      return static_cast<uint8_t>(rowStart[r] + p);
  return 0;
}

// Alt + a letter: the letter's own scan code with character 0.
constexpr uint8_t ScanAltQ = ScanOfLetter('q');
constexpr uint8_t ScanAltW = ScanOfLetter('w');
constexpr uint8_t ScanAltT = ScanOfLetter('t');
constexpr uint8_t ScanAltI = ScanOfLetter('i');
constexpr uint8_t ScanAltS = ScanOfLetter('s');
constexpr uint8_t ScanAltF = ScanOfLetter('f');
constexpr uint8_t ScanAltH = ScanOfLetter('h');
constexpr uint8_t ScanAltX = ScanOfLetter('x');
constexpr uint8_t ScanAltC = ScanOfLetter('c');
constexpr uint8_t ScanAltN = ScanOfLetter('n');

// Function keys: F1-F10 run on from F1, and so does each modified row.
constexpr uint8_t ScanF1 = 59;
constexpr uint8_t ScanF2 = 60;
constexpr uint8_t ScanF3 = 61;
constexpr uint8_t ScanF4 = 62;
constexpr uint8_t ScanF5 = 63;
constexpr uint8_t ScanF10 = 68;
constexpr uint8_t ScanShiftF1 = 84;
constexpr uint8_t ScanCtrlF1 = 94;
constexpr uint8_t ScanAltF1 = 104;
constexpr uint8_t ScanF11 = 133;  // F12 follows

// The navigation keys and the keypad.
constexpr uint8_t ScanHome = 71;
constexpr uint8_t ScanUp = 72;
constexpr uint8_t ScanPgUp = 73;
constexpr uint8_t ScanLeft = 75;
constexpr uint8_t ScanRight = 77;
constexpr uint8_t ScanKeypadPlus = 78;
constexpr uint8_t ScanEnd = 79;
constexpr uint8_t ScanDown = 80;
constexpr uint8_t ScanPgDn = 81;
constexpr uint8_t ScanIns = 82;
constexpr uint8_t ScanDel = 83;
constexpr uint8_t ScanCtrlLeft = 115;
constexpr uint8_t ScanCtrlRight = 116;
constexpr uint8_t ScanCtrlEnd = 117;
constexpr uint8_t ScanCtrlPgDn = 118;
constexpr uint8_t ScanCtrlHome = 119;
constexpr uint8_t ScanCtrlPgUp = 132;

// Alt + the digit row: Alt-1 to Alt-9 run on from Alt-1, then Alt-0, Alt-- and Alt-=.
constexpr uint8_t ScanAlt1 = 120;
constexpr uint8_t ScanAlt0 = 129;
constexpr uint8_t ScanAltMinus = 130;
constexpr uint8_t ScanAltEquals = 131;

}  // namespace disklore

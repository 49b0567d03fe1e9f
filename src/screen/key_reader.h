// The key reader: every keystroke and mouse click of the program passes through ReadKeyCode,
// which turns it into one KeyCode byte and serves the global hot keys (NotePad, Save &
// Continue, Save & Quit, Tag List, editor commands) from wherever the user is. It is also the
// program's only stop point (StopPoint): a stop request (SIGTERM, SIGHUP, the terminal gone)
// saves and ends the program there, as Save & Quit would, and in no other wait.
#pragma once
#include <cstdint>

#include "platform/scan_codes.h"
#include "screen/hot_keys.h"  // the busy flags the hot keys look at
#include "screen/mouse.h"

namespace disklore {

using KeyCode = uint8_t;

// The KeyCode of an extended key: 128 + its scan code, except that scan codes of 128 and
// above, and Alt-1's, come through unchanged.
constexpr KeyCode ExtendedKeyCode(uint8_t scan) {
  return (scan < 128 && scan != ScanAlt1) ? static_cast<KeyCode>(scan + 128) : scan;
}

// KeyCode values the program switches on.
constexpr KeyCode KeyBackspace = 8;
constexpr KeyCode KeyTab = 9;
constexpr KeyCode KeyEnter = 13;
constexpr KeyCode KeyCtrlT = 20;
constexpr KeyCode KeyCtrlY = 25;
constexpr KeyCode KeyEsc = 27;
constexpr KeyCode KeyShiftTab = ExtendedKeyCode(ScanShiftTab);
constexpr KeyCode KeyAltQ = ExtendedKeyCode(ScanAltQ);
constexpr KeyCode KeyAltT = ExtendedKeyCode(ScanAltT);
constexpr KeyCode KeyAltI = ExtendedKeyCode(ScanAltI);
constexpr KeyCode KeyAltS = ExtendedKeyCode(ScanAltS);
constexpr KeyCode KeyAltF = ExtendedKeyCode(ScanAltF);
constexpr KeyCode KeyAltH = ExtendedKeyCode(ScanAltH);
constexpr KeyCode KeyAltX = ExtendedKeyCode(ScanAltX);
constexpr KeyCode KeyAltC = ExtendedKeyCode(ScanAltC);
constexpr KeyCode KeyAltN = ExtendedKeyCode(ScanAltN);
constexpr KeyCode KeyF1 = ExtendedKeyCode(ScanF1);
constexpr KeyCode KeyF2 = ExtendedKeyCode(ScanF2);
constexpr KeyCode KeyF3 = ExtendedKeyCode(ScanF3);
constexpr KeyCode KeyF4 = ExtendedKeyCode(ScanF4);
constexpr KeyCode KeyF5 = ExtendedKeyCode(ScanF5);
constexpr KeyCode KeyF10 =
    ExtendedKeyCode(ScanF10);  // never reaches a caller: it arrives as KeyEsc
// The mouse's codes, in two extended codes no key of the program's gives.
constexpr KeyCode KeyClick = MouseClickCode;
constexpr KeyCode KeyHold = MouseHeldCode;
constexpr KeyCode KeyHome = ExtendedKeyCode(ScanHome);
constexpr KeyCode KeyUp = ExtendedKeyCode(ScanUp);
constexpr KeyCode KeyPgUp = ExtendedKeyCode(ScanPgUp);
constexpr KeyCode KeyLeft = ExtendedKeyCode(ScanLeft);
constexpr KeyCode KeyRight = ExtendedKeyCode(ScanRight);
constexpr KeyCode KeyEnd = ExtendedKeyCode(ScanEnd);
constexpr KeyCode KeyDown = ExtendedKeyCode(ScanDown);
constexpr KeyCode KeyPgDn = ExtendedKeyCode(ScanPgDn);
constexpr KeyCode KeyIns = ExtendedKeyCode(ScanIns);
constexpr KeyCode KeyDel = ExtendedKeyCode(ScanDel);

// The key reader's own state between calls.
struct KeyReaderState {
  // Set true by long loops before they start, cleared by CheckInterrupt when the user
  // answers No to the interruption question.
  bool ContinueFlag = true;
  bool operator==(const KeyReaderState&) const = default;
};
extern KeyReaderState KeyReader;
// As at start-up: ContinueFlag true.
void ResetKeyReader();

// Blocks until there is a code for the caller, serving the hot keys on the way. A typed
// character of the code page's upper half (80h-FFh, whose codes are also those of extended
// keys) means nothing here and is dropped.
KeyCode ReadKeyCode();

// A key for a place that takes typed text (fields, the editor): as ReadKeyCode, but a typed
// character of 80h-FFh comes as itself, with `typed` set, and is never taken for the hot key
// or extended key of the same code (É, 90h, is not Alt-Q).
struct TextKey {
  KeyCode code = 0;
  bool typed = false;  // code is a character of 80h-FFh
};
TextKey ReadTextKey();
// How long an idle wait may sleep: until the next moment a screen needs to look (the HelpLine
// clock changing its minute, a held mouse button becoming a hold), or WaitUntilInput.
int IdleWaitLimit();
// One idle pass of a waiting loop: sleeps until input or that moment, then keeps the HelpLine
// clock up to date.
void IdleWait();
// Never blocks: true when a key was waiting (read and thrown away) or the mouse was clicked.
bool WaitAnyInput();
// When a key is waiting, reads it and asks "A key has been pressed,  continue ?", leaving
// the answer in KeyReader.ContinueFlag; otherwise it is left alone. When the program has been
// told to stop (SIGTERM, SIGHUP, the terminal gone), ContinueFlag becomes false without a
// question, so the loop ends and the next wait for a key saves and ends the program.
void CheckInterrupt();

// The three windows the key reader opens itself; exposed for the Hot Keys help and tests.
// ShowHotKeys stays open while Alt is held; ShowBookData waits for any key.
void ShowHotKeys();
void ShowBookData();
// The MEMORY monitor: WindowStack depth on row 25 and the largest free block on row 3.
void PaintMemoryMonitor();

}  // namespace disklore

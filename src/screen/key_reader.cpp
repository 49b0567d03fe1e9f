#include "screen/key_reader.h"

#include "common/fixed_text.h"
#include "data/run_state.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/memory_budget.h"
#include "screen/dialogs.h"
#include "screen/hot_keys.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace disklore {

KeyReaderState KeyReader;

void ResetKeyReader() { KeyReader = {}; }

namespace {

// How often a held button is looked at: below one timer tick (55 ms), so the 12-tick hold
// rule is judged on time.
constexpr int HeldButtonWaitMs = 50;
// Alt held alone this many ticks (about 1.1 seconds) opens the Hot Keys window.
constexpr uint32_t AltHoldTicks = 20;

bool AltHeld() { return (KeyboardFlags() & KbAltFlag) != 0; }

// Waits for the next event even when keys are already buffered: the Alt waits must see the
// release while a key typed under Alt sits in the buffer.
void WaitForEvent(int ms) {
  CurrentBackend().Present();
  CurrentBackend().Poll(ms);
}

// Milliseconds until `ticks` timer ticks have passed since `start`, at least 1.
int MsUntilTicks(uint32_t start, uint32_t now, uint32_t ticks) {
  uint32_t passed = now - start;
  if (passed >= ticks) return 1;
  return static_cast<int>(((ticks - passed) * 10000 + 181) / 182);
}

// One key from the buffer in KeyCode form (extended keys as ExtendedKeyCode gives them);
// `typed` when it is a character from the upper half of the code page.
TextKey TakeKey() {
  KeyCode code = ReadKey();
  if (code != 0) return {code, code >= 128};
  if (!KeyPressed()) return {};
  return {ExtendedKeyCode(ReadKey()), false};
}

// Reads the key or the mouse once without waiting. True when there is a code. The backend
// is asked for new input only by the wait at the end of each pass, so every event it gives
// (a key, a button going down, a button coming up) is seen by one look at keys and mouse.
bool TakeInput(TextKey& key) {
  key = {};
  if (!KeyboardBufferEmpty()) {
    key = TakeKey();
    return true;
  }
  if (Mouse.MousePresent) {
    key.code = MousePoll();
    return key.code == KeyClick || key.code == KeyHold;
  }
  return false;
}

void HotKeysWindow() {
  PushScreen();
  OpenWindow({15, 6, 65, 15, 2, Palette[PalInfoWindow], "Hot Keys"});
  PutText(5, 2, Palette[PalInfoWindow], "Alt N : Note Pad                   [F2] ");
  PutText(5, 3, Palette[PalInfoWindow], "Alt S : Save & Continue            [F3] ");
  PutText(5, 4, Palette[PalInfoWindow], "Alt Q : Save & Quit                [F4] ");
  PutText(5, 5, Palette[PalInfoWindow], "Alt T : Tag List (Display)         [F5] ");
  PutText(5, 7, Palette[PalInfoWindow], "  ESC : I am done with this ...    [F10]");
}

bool IsListedHotKey(KeyCode code) {
  switch (code) {
    case KeyAltN:
    case KeyF2:
    case KeyAltS:
    case KeyF3:
    case KeyAltQ:
    case KeyAltX:
    case KeyF4:
    case KeyAltT:
    case KeyF5:
      return true;
    default:
      return false;
  }
}

// The Hot Keys window for terminals that cannot report Alt held alone: opened by Alt-H, it
// stays until a key or a click. A hot key it lists closes it and is then served, so the
// window works like its Alt-held form; any other key only closes it.
KeyCode HotKeysUntilInput() {
  HotKeysWindow();
  TextKey key;
  while (!TakeInput(key) || key.code == KeyHold) IdleWait();
  PopScreen();
  return !key.typed && IsListedHotKey(key.code) ? key.code : 0;
}

// Alt held: stay while it is down; after 20 ticks the Hot Keys window is opened, and it closes
// on release. Keys typed meanwhile stay buffered for the next pass of the key reader.
void ServeAltHold() {
  uint32_t start = TickCount();
  while (AltHeld()) {
    uint32_t now = TickCount();
    if (now < start) start = now;  // the tick count starts again at midnight
    if (now - start >= AltHoldTicks) {
      ShowHotKeys();
      return;
    }
    WaitForEvent(MsUntilTicks(start, now, AltHoldTicks));
  }
}

// Runs the action of a global key. Returns false when the code is to be swallowed.
bool ServeGlobalKey(KeyCode code) {
  switch (code) {
    case KeyAltI:
      if (Program.DebugMode) ShowBookData();
      return true;
    case KeyAltF:
      if (Program.DebugMode) {
        InitVideo();
        ProgramExit(0);
      }
      return true;
    case KeyF1:
      if (!HotKeys.CommandListBusy) RunHotKeyAction(HotKeyAction::EditorCommands);
      return false;
    case KeyF2:
    case KeyAltN:
      RunHotKeyAction(HotKeyAction::NotePad);
      return false;
    case KeyF3:
    case KeyAltS:
      if (!Program.SaveBusy) RunHotKeyAction(HotKeyAction::SaveAndContinue);
      return false;
    case KeyF4:
    case KeyAltQ:
      if (!Program.QuitBusy) RunHotKeyAction(HotKeyAction::SaveAndQuit);
      return false;
    case KeyAltX:
      if (!Program.QuitBusy) RunHotKeyAction(HotKeyAction::SaveAndQuit);
      return true;
    case KeyF5:
    case KeyAltT:
      if (!HotKeys.TagListBusy) RunHotKeyAction(HotKeyAction::TagList);
      return false;
    default:
      return true;
  }
}

}  // namespace

void PaintMemoryMonitor() {
  constexpr uint8_t MonitorAttr = 0x04;  // red on black, whatever the palette
  PutNumber(1, 25, MonitorAttr, WindowStackDepth());
  PutTextAbs(4, 25, MonitorAttr, "Scrn #");
  int64_t largest = MaxAvail();
  PutNumber(7, 3, MonitorAttr, static_cast<int32_t>(largest > 0x7FFFFFFF ? 0x7FFFFFFF : largest));
  PutTextAbs(2, 3, MonitorAttr, " Memory : ");
}

void ShowHotKeys() {
  HotKeysWindow();
  while (AltHeld()) WaitForEvent(WaitUntilInput);
  PopScreen();
}

void ShowBookData() {
  PushScreen();
  OpenWindow({10, 6, 70, 15, 2, Palette[PalInfoWindow], "Book Data"});
  // This program has no books: the values are empty, zero or "NO".
  PutText(2, 2, Palette[PalInfoWindow], "Customer Number : 0");
  PutText(2, 3, Palette[PalInfoWindow], "    Book Number : 0");
  PutText(2, 4, Palette[PalInfoWindow], " Protected Book : NO");
  PutText(2, 5, Palette[PalInfoWindow], " Directory Name : ");
  PutText(2, 6, Palette[PalInfoWindow], "     Book Title : ");
  PutText(2, 7, Palette[PalInfoWindow], "   Compile Date : ");
  PressAnyKey();
  PopScreen();
}

namespace {

// The reading loop of ReadKeyCode and ReadTextKey.
TextKey ReadCode(bool takesText) {
  if (Program.MemoryMode) PaintMemoryMonitor();
  KeyCode code = 0;
  bool got = false;
  bool typed = false;
  do {
    // Where a hot key may end the program, a stop request ends it too.
    StopPoint();
    TextKey taken;
    got = TakeInput(taken);
    code = taken.code;
    typed = got && taken.typed;
    if (AltHeld()) ServeAltHold();
    if (typed) {
      got = takesText;
    } else {
      if (code == KeyF10) code = KeyEsc;
      if (code == KeyClick && Mouse.MouseRow >= 1 && Mouse.MouseRow <= 3 && Mouse.MouseCol >= 1 &&
          Mouse.MouseCol <= 10)
        code = KeyAltN;
      if (code == KeyAltH) {
        code = HotKeysUntilInput();
        got = code != 0;
      }
      if (got && !ServeGlobalKey(code)) {
        code = 0;
        got = false;
      }
    }
    if (!got) IdleWait();
  } while (!got);
  // A held button gives 198 on every call; the short wait keeps callers that loop on it
  // (waiting for a real key) from spinning while the button stays down.
  if (code == KeyHold && !typed)
    WaitForInput(HeldButtonWaitMs);
  else
    ClearHelpNotice();
  return {code, typed};
}

}  // namespace

KeyCode ReadKeyCode() { return ReadCode(false).code; }

TextKey ReadTextKey() { return ReadCode(true); }

int IdleWaitLimit() {
  int wait = HelpClockWaitMs();
  if (MouseButtonDown() && (wait < 0 || wait > HeldButtonWaitMs)) wait = HeldButtonWaitMs;
  return wait < 0 ? WaitUntilInput : wait;
}

void IdleWait() {
  WaitForInput(IdleWaitLimit());
  RefreshHelpClock();
}

bool WaitAnyInput() {
  // The mouse is looked at before and after the backend is asked for input, so a press and
  // its release brought by two successive looks are both seen and make a click.
  auto clicked = [] { return Mouse.MousePresent && MousePoll() == KeyClick; };
  if (clicked()) return true;
  if (KeyPressed()) {
    TakeKey();
    return true;
  }
  return clicked();
}

void CheckInterrupt() {
  // Told to stop: the loop ends without a question, and the next wait for a key saves and
  // ends the program. Looked at before the keyboard, which takes no input once a stop is
  // requested.
  if (StopRequested()) {
    KeyReader.ContinueFlag = false;
    return;
  }
  if (!KeyPressed()) return;
  TakeKey();
  KeyReader.ContinueFlag = AskYesNo("A key has been pressed,  continue ?");
}

}  // namespace disklore

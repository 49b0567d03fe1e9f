/*
 * Turns the driver's pixel positions and button state into 1-based cells and click or hold codes.
 * Everything works on the shared Mouse state, and calls do nothing until MouseInit has found a
 * driver. MousePoll compares each reading with the previous one, so a click needs one poll that
 * sees the press and a later one that sees the release.
 */
#include "screen/mouse.h"

#include "data/config_file.h"
#include "platform/backend.h"
#include "platform/mouse_driver.h"

namespace disklore {

MouseState Mouse;

namespace {

// The tick count restarts at midnight (18.2 ticks a second over 86,400 seconds); a span
// across it is still measured forwards.
constexpr uint32_t TicksPerDay = 1572480;
// From 1572470 to 5 gives 5 + 1572480 - 1572470 = 15 ticks.
uint32_t TicksBetween(uint32_t from, uint32_t to) {
  return to >= from ? to - from : to + TicksPerDay - from;
}

void TakePosition(int x, int y) {
  Mouse.MouseCol = static_cast<uint8_t>(x / 8 + 1);
  Mouse.MouseRow = static_cast<uint8_t>(y / 8 + 1);
}
}  // namespace

bool MouseInit() {
  if (!DriverMouseReset()) {
    Mouse.MousePresent = false;
    return false;
  }
  // Set before the range and pointer calls, which return early without it; the reset of Mouse
  // below clears it, so it is set again.
  Mouse.MousePresent = true;
  // The pointer never reaches column 80.
  MouseSetRange(1, 1, 79, 25);
  MouseSetPointer();
  Mouse = {};
  Mouse.MousePresent = true;
  MouseSetPosition(2, 13);  // virtual pixel (8, 96)
  MouseShow();
  return true;
}

void MouseHide() {
  if (!Mouse.MousePresent || !Mouse.shown) return;
  DriverMouseHide();
  Mouse.shown = false;
}

void MouseShow() {
  if (!Mouse.MousePresent || Mouse.shown) return;
  DriverMouseShow();
  Mouse.shown = true;
}

uint8_t MousePoll() {
  if (!Mouse.MousePresent) return 0;
  bool wasDown = Mouse.buttonDown;
  uint8_t buttons = 0;
  int x = 0, y = 0;
  DriverMouseState(buttons, x, y);
  TakePosition(x, y);
  Mouse.buttonDown = buttons != 0;
  uint32_t now = TickCount();
  if (!wasDown && Mouse.buttonDown) Mouse.pressTick = now;
  if (wasDown && !Mouse.buttonDown) Mouse.releaseTick = now;
  // Ticks count from the poll that saw the press. Pressed at 100, a release seen at 111 is a
  // click, and holding reports from 113; a release at exactly 112 gives 0.
  if (Mouse.buttonDown && wasDown && TicksBetween(Mouse.pressTick, now) > MouseHoldTicks)
    return MouseHeldCode;
  if (!Mouse.buttonDown && wasDown &&
      TicksBetween(Mouse.pressTick, Mouse.releaseTick) < MouseHoldTicks)
    return MouseClickCode;
  return 0;
}

// Leaves buttonDown alone, so the next MousePoll still notices the change; a release not yet
// polled counts as down.
bool MouseButtonDown() {
  if (!Mouse.MousePresent) return false;
  uint8_t buttons = 0;
  int x = 0, y = 0;
  DriverMouseState(buttons, x, y);
  return buttons != 0 || Mouse.buttonDown;
}

void MouseReadPosition() {
  if (!Mouse.MousePresent) return;
  uint8_t buttons = 0;
  int x = 0, y = 0;
  DriverMouseState(buttons, x, y);
  TakePosition(x, y);
}

void MouseSetPosition(int col, int row) {
  if (!Mouse.MousePresent) return;
  DriverMouseSetPosition((col - 1) * 8, (row - 1) * 8);
}

void MouseSetRange(int leftCol, int topRow, int rightCol, int bottomRow) {
  if (!Mouse.MousePresent) return;
  DriverMouseSetXRange((leftCol - 1) * 8, (rightCol - 1) * 8);
  DriverMouseSetYRange((topRow - 1) * 8, (bottomRow - 1) * 8);
}

void MouseSetPointer() {
  if (!Mouse.MousePresent) return;
  // Screen mask 0 replaces the cell; the cursor mask gives yellow on brown and the character.
  DriverMouseSetTextPointer(0x0000, static_cast<uint16_t>(0x6E00 + Config.PointerChar));
}

void ResetMouse() {
  MouseDriver = MouseDriverState{};
  Mouse = {};
}

}  // namespace disklore

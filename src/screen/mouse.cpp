#include "screen/mouse.h"

#include "data/config_file.h"
#include "platform/backend.h"
#include "platform/mouse_driver.h"

namespace disklore {

bool MousePresent = false;
uint8_t MouseCol = 1;
uint8_t MouseRow = 12;

namespace {
// What the driver was last told and the polls last saw.
struct PointerState {
  bool shown = false;
  bool buttonDown = false;
  uint32_t pressTick = 0;
  uint32_t releaseTick = 0;
};
PointerState Pointer;

// The tick count restarts at midnight (18.2 ticks a second over 86,400 seconds); a span
// across it is still measured forwards.
constexpr uint32_t TicksPerDay = 1572480;
uint32_t TicksBetween(uint32_t from, uint32_t to) {
  return to >= from ? to - from : to + TicksPerDay - from;
}

void TakePosition(int x, int y) {
  MouseCol = static_cast<uint8_t>(x / 8 + 1);
  MouseRow = static_cast<uint8_t>(y / 8 + 1);
}
}  // namespace

bool MouseInit() {
  if (!DriverMouseReset()) {
    MousePresent = false;
    return false;
  }
  MousePresent = true;
  // The pointer never reaches column 80.
  MouseSetRange(1, 1, 79, 25);
  MouseSetPointer();
  Pointer = {};
  MouseCol = 1;
  MouseRow = 12;
  MouseSetPosition(2, 13);  // virtual pixel (8, 96)
  MouseShow();
  return true;
}

void MouseHide() {
  if (!MousePresent || !Pointer.shown) return;
  DriverMouseHide();
  Pointer.shown = false;
}

void MouseShow() {
  if (!MousePresent || Pointer.shown) return;
  DriverMouseShow();
  Pointer.shown = true;
}

uint8_t MousePoll() {
  if (!MousePresent) return 0;
  bool wasDown = Pointer.buttonDown;
  uint8_t buttons = 0;
  int x = 0, y = 0;
  DriverMouseState(buttons, x, y);
  TakePosition(x, y);
  Pointer.buttonDown = buttons != 0;
  uint32_t now = TickCount();
  if (!wasDown && Pointer.buttonDown) Pointer.pressTick = now;
  if (wasDown && !Pointer.buttonDown) Pointer.releaseTick = now;
  if (Pointer.buttonDown && wasDown && TicksBetween(Pointer.pressTick, now) > MouseHoldTicks)
    return 198;
  if (!Pointer.buttonDown && wasDown &&
      TicksBetween(Pointer.pressTick, Pointer.releaseTick) < MouseHoldTicks)
    return 197;
  return 0;
}

bool MouseButtonDown() {
  if (!MousePresent) return false;
  uint8_t buttons = 0;
  int x = 0, y = 0;
  DriverMouseState(buttons, x, y);
  return buttons != 0 || Pointer.buttonDown;
}

void MouseReadPosition() {
  if (!MousePresent) return;
  uint8_t buttons = 0;
  int x = 0, y = 0;
  DriverMouseState(buttons, x, y);
  TakePosition(x, y);
}

void MouseSetPosition(int col, int row) {
  if (!MousePresent) return;
  DriverMouseSetPosition((col - 1) * 8, (row - 1) * 8);
}

void MouseSetRange(int leftCol, int topRow, int rightCol, int bottomRow) {
  if (!MousePresent) return;
  DriverMouseSetXRange((leftCol - 1) * 8, (rightCol - 1) * 8);
  DriverMouseSetYRange((topRow - 1) * 8, (bottomRow - 1) * 8);
}

void MouseSetPointer() {
  if (!MousePresent) return;
  // Screen mask 0 replaces the cell; the cursor mask gives yellow on brown and the character.
  DriverMouseSetTextPointer(0x0000, static_cast<uint16_t>(0x6E00 + Config.PointerChar));
}

void ResetMouse() {
  MouseDriver = MouseDriverState{};
  MousePresent = false;
  MouseCol = 1;
  MouseRow = 12;
  Pointer = {};
}

}  // namespace disklore

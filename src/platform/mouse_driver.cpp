/*
 * Keeps the state of an emulated mouse in the global MouseDriver. Backend input arrives in text
 * cells, is turned into virtual pixels and clamped to the current ranges, and is read back through
 * DriverMouseState. DriverMouseReset must succeed before showing, hiding or button reads have an
 * effect.
 */
#include "platform/mouse_driver.h"

#include <algorithm>

#include "platform/backend.h"

namespace disklore {

MouseDriverState MouseDriver{};

bool DriverMouseReset() {
  if (!CurrentBackend().HasMouse()) {
    MouseDriver.installed = false;
    return false;
  }
  MouseDriver.installed = true;
  MouseDriver.showCount = -1;
  MouseDriver.minX = 0;
  MouseDriver.maxX = 632;
  MouseDriver.minY = 0;
  MouseDriver.maxY = 192;
  MouseDriver.screenMask = 0x77FF;
  MouseDriver.cursorMask = 0x7700;
  // A reset centres the pointer.
  MouseDriver.x = 320;
  MouseDriver.y = 96;
  return true;
}

void DriverMouseShow() {
  // The counter stops at 0, so extra shows are not saved up, while two hides need two shows to
  // undo.
  if (MouseDriver.installed && MouseDriver.showCount < 0) ++MouseDriver.showCount;
}

void DriverMouseHide() {
  if (MouseDriver.installed) --MouseDriver.showCount;
}

bool DriverPointerVisible() { return MouseDriver.installed && MouseDriver.showCount == 0; }

void DriverMouseState(uint8_t& buttons, int& x, int& y) {
  buttons = MouseDriver.installed ? MouseDriver.buttons : 0;
  x = MouseDriver.x;
  y = MouseDriver.y;
}

void DriverMouseSetPosition(int x, int y) {
  MouseDriver.x = std::clamp(x, MouseDriver.minX, MouseDriver.maxX);
  MouseDriver.y = std::clamp(y, MouseDriver.minY, MouseDriver.maxY);
}

void DriverMouseSetXRange(int minX, int maxX) {
  // Bounds may come in either order; std::clamp needs the lower one first. The pointer is then
  // pulled into the new range.
  MouseDriver.minX = std::min(minX, maxX);
  MouseDriver.maxX = std::max(minX, maxX);
  DriverMouseSetPosition(MouseDriver.x, MouseDriver.y);
}

void DriverMouseSetYRange(int minY, int maxY) {
  MouseDriver.minY = std::min(minY, maxY);
  MouseDriver.maxY = std::max(minY, maxY);
  DriverMouseSetPosition(MouseDriver.x, MouseDriver.y);
}

void DriverMouseSetTextPointer(uint16_t screenMask, uint16_t cursorMask) {
  MouseDriver.screenMask = screenMask;
  MouseDriver.cursorMask = cursorMask;
}

void DriverMouseInput(int col, int row, uint8_t buttons) {
  MouseDriver.buttons = buttons;
  // Cell (80, 25) becomes (632, 192), the far corner of the default ranges.
  DriverMouseSetPosition((col - 1) * 8, (row - 1) * 8);
}

uint16_t DriverPointerCell(uint16_t under) {
  // With the default masks 0x0741 becomes 0x7041: the character stays and the attribute's colours
  // swap.
  return static_cast<uint16_t>((under & MouseDriver.screenMask) ^ MouseDriver.cursorMask);
}

}  // namespace disklore

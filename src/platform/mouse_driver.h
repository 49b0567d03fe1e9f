// Stand-in for the mouse driver (interrupt 33h): reset, show/hide, button state and position
// in virtual pixels (8 per cell), set position, ranges and the text pointer masks. The
// backend feeds it from the terminal's mouse reports and draws the pointer when shown.
#pragma once
#include <cstdint>

namespace disklore {

struct MouseDriverState {
  bool installed = false;  // reset has been called and answered
  int showCount = -1;      // the driver's internal counter: pointer visible when 0
  int x = 0, y = 0;        // virtual pixels
  uint8_t buttons = 0;     // bit 0 left, bit 1 right, bit 2 middle
  int minX = 0, maxX = 632, minY = 0, maxY = 192;
  uint16_t screenMask = 0x77FF, cursorMask = 0x7700;
};
// The driver's one record, as the driver keeps one; MouseDriverState{} is its reset.
extern MouseDriverState MouseDriver;

// Function 0: true (driver answered FFFFh) when a mouse is there.
bool DriverMouseReset();
void DriverMouseShow();
void DriverMouseHide();
bool DriverPointerVisible();
void DriverMouseState(uint8_t& buttons, int& x, int& y);
void DriverMouseSetPosition(int x, int y);
void DriverMouseSetXRange(int minX, int maxX);
void DriverMouseSetYRange(int minY, int maxY);
void DriverMouseSetTextPointer(uint16_t screenMask, uint16_t cursorMask);

// Backends: the pointer moved to cell (col, row), 1-based, and the buttons now read `buttons`.
void DriverMouseInput(int col, int row, uint8_t buttons);
// The pointer cell as the driver would draw it over `under` (character | attribute << 8).
uint16_t DriverPointerCell(uint16_t under);

}  // namespace disklore

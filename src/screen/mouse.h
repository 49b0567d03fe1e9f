// The mouse: driver reset, the text pointer, hiding it around screen writes, and the click
// and hold codes on the timer tick clock.
#pragma once
#include <cstdint>

namespace disklore {

constexpr uint8_t MouseClickCode = 197;
constexpr uint8_t MouseHeldCode = 198;
// Ticks that separate a click from a held button.
constexpr uint32_t MouseHoldTicks = 12;

// The mouse as the screens see it, and what the driver was last told and the polls last saw.
struct MouseState {
  bool MousePresent = false;
  uint8_t MouseCol = 1;  // pointer cell, 1-based, as of the last poll
  uint8_t MouseRow = 12;
  bool shown = false;        // the pointer is shown
  bool buttonDown = false;   // a button was down at the last poll
  uint32_t pressTick = 0;    // when it went down
  uint32_t releaseTick = 0;  // when it came up
  bool operator==(const MouseState&) const = default;
};
extern MouseState Mouse;

// Resets the driver, limits and shapes the pointer, puts it at (1, 12) and shows it.
bool MouseInit();
// Do nothing without a mouse or when the pointer already is in the requested state; they do
// not nest (one MouseShow undoes any number of MouseHide calls).
void MouseHide();
void MouseShow();
// 197 for a click (released fewer than 12 ticks after the press), 198 on every poll while the
// button has been down for more than 12 ticks, otherwise 0. Updates Mouse.MouseCol and
// Mouse.MouseRow.
uint8_t MousePoll();
// A button is down (as the driver or the last poll has it).
bool MouseButtonDown();
// Reads the pointer position into MouseCol/MouseRow without judging the buttons.
void MouseReadPosition();
void MouseSetPosition(int col, int row);
void MouseSetRange(int leftCol, int topRow, int rightCol, int bottomRow);
// The software text pointer: the configured character in yellow on brown.
void MouseSetPointer();
// No mouse, the pointer hidden at (1, 12), no button seen, the driver not yet reset (the
// state before MouseInit).
void ResetMouse();

}  // namespace disklore

// The stack of saved screens behind every pop-up: PushScreen saves the whole screen, the
// current window and the cursor; PopScreen puts the newest saved copy back.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "platform/video.h"

namespace disklore {

// What one level books against the memory budget.
constexpr int ScreenLevelBytes = 4011;

struct SavedScreen {
  std::array<Cell, ScreenCols * ScreenRows> cells;
  uint8_t cursorCol = 1, cursorRow = 1;  // relative to the saved window
  uint8_t left = 1, top = 1, right = 80, bottom = 25;
  bool cursorShown = false;
  std::unique_ptr<SavedScreen> link;  // the next older level
};

struct WindowStackState {
  std::unique_ptr<SavedScreen> top;
  uint8_t depth = 0;
};
extern WindowStackState WindowStack;

// Saves the screen state (beeps 800 ms and saves nothing when a level does not fit in memory),
// hides the cursor and makes the whole screen the current window.
void PushScreen();
// Restores the newest saved level and releases it; with an empty stack only refreshes the
// Search List indicator.
void PopScreen();
uint8_t WindowStackDepth();
// Drops every saved level without drawing it, giving back what they booked.
void ClearWindowStack();

}  // namespace disklore

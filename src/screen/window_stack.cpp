#include "screen/window_stack.h"

#include "platform/memory_budget.h"
#include "screen/mouse.h"
#include "screen/screen_output.h"

namespace disklore {

WindowStackState WindowStack;

void PushScreen() {
  MouseHide();
  // The saved image must carry the indicator as it stands now.
  ShowSearchListFlag();
  // A full 8-bit depth counter is treated like a full memory: it must never wrap.
  if (MaxAvail() > ScreenLevelBytes && WindowStack.depth < 255 && MemAllocate(ScreenLevelBytes)) {
    auto level = std::make_unique<SavedScreen>();
    level->cells = VideoMemory;
    // Kept relative to the window, as 8-bit values; PopScreen adds the window back the same
    // way, so even a cursor outside its window comes back where it was.
    level->cursorCol = static_cast<uint8_t>(Cursor.col - Console.left + 1);
    level->cursorRow = static_cast<uint8_t>(Cursor.row - Console.top + 1);
    level->left = Console.left;
    level->top = Console.top;
    level->right = Console.right;
    level->bottom = Console.bottom;
    level->cursorShown = ScreenOutput.CursorShown;
    level->link = std::move(WindowStack.top);
    WindowStack.top = std::move(level);
    ++WindowStack.depth;
    CursorHide();
    SetWholeScreen();
  } else {
    Beep(800);
  }
  MouseShow();
}

void PopScreen() {
  MouseHide();
  if (WindowStack.top) {
    std::unique_ptr<SavedScreen> level = std::move(WindowStack.top);
    VideoMemory = level->cells;
    SetWindow(level->left, level->top, level->right, level->bottom);
    Cursor.col = static_cast<uint8_t>(level->left + level->cursorCol - 1);
    Cursor.row = static_cast<uint8_t>(level->top + level->cursorRow - 1);
    // A cursor shown meanwhile (a field editor) must not outlive the screen it belonged to.
    if (level->cursorShown)
      CursorShow();
    else
      CursorHide();
    --WindowStack.depth;
    WindowStack.top = std::move(level->link);
    MemRelease(ScreenLevelBytes);
  }
  ShowSearchListFlag();
  MouseShow();
}

uint8_t WindowStackDepth() { return WindowStack.depth; }

void ClearWindowStack() {
  while (WindowStack.top) {
    WindowStack.top = std::move(WindowStack.top->link);
    MemRelease(ScreenLevelBytes);
  }
  WindowStack.depth = 0;
}

}  // namespace disklore

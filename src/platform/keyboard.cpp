/*
 * Queues the keys backends push and hands them out byte by byte. ReadKey blocks through
 * WaitForInput until a key is queued, while KeyPressed polls the backend without waiting.
 */
#include "platform/keyboard.h"

#include <deque>

#include "platform/backend.h"

namespace disklore {

namespace {
// The keys typed ahead, and the scan code an extended key gives on the read after its 0.
// ClearKeyboardBuffer puts it back empty.
struct KeyboardState {
  std::deque<BiosKey> buffer;
  bool scanPending = false;
  uint8_t pendingScan = 0;
};
KeyboardState Keyboard;
}  // namespace

void PushBiosKey(BiosKey key) { Keyboard.buffer.push_back(key); }

void ClearKeyboardBuffer() { Keyboard = KeyboardState{}; }

// A timeout of 0 is the poll KeyPressed makes, which must not report a key nobody typed.
void PushEscForStop(int timeoutMs) {
  if (timeoutMs != 0 && KeyboardBufferEmpty()) PushBiosKey(EscKey);
}

bool KeyboardBufferEmpty() { return Keyboard.buffer.empty() && !Keyboard.scanPending; }

bool KeyPressed() {
  if (!KeyboardBufferEmpty()) return true;
  CurrentBackend().Poll(0);
  return !KeyboardBufferEmpty();
}

void WaitForInput(int ms) {
  if (!KeyboardBufferEmpty()) return;
  CurrentBackend().Present();
  CurrentBackend().Poll(ms);
}

uint8_t ReadKey() {
  // The second half comes before newer keys: a key {0, 59} gives 0 and then 59, whatever was
  // queued in between.
  if (Keyboard.scanPending) {
    Keyboard.scanPending = false;
    return Keyboard.pendingScan;
  }
  while (Keyboard.buffer.empty()) WaitForInput(WaitUntilInput);
  BiosKey k = Keyboard.buffer.front();
  Keyboard.buffer.pop_front();
  if (k.ch == 0) {
    Keyboard.scanPending = true;
    Keyboard.pendingScan = k.scan;
  }
  return k.ch;
}

uint8_t KeyboardFlags() { return CurrentBackend().ShiftFlags(); }

}  // namespace disklore

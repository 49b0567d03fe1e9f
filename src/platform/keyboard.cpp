/*
 * Queues the keys a backend pushes and hands them out one byte at a time. When nothing is queued,
 * KeyPressed and WaitForInput poll the backend, which may push more.
 */
#include "platform/keyboard.h"

#include <deque>

#include "platform/backend.h"

namespace disklore {

namespace {
std::deque<BiosKey> buffer;
bool scanPending = false;
uint8_t pendingScan = 0;
}  // namespace

void PushBiosKey(BiosKey key) { buffer.push_back(key); }

void ClearKeyboardBuffer() {
  buffer.clear();
  scanPending = false;
}

bool KeyboardBufferEmpty() { return buffer.empty() && !scanPending; }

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
  if (scanPending) {
    scanPending = false;
    return pendingScan;
  }
  while (buffer.empty()) WaitForInput(WaitUntilInput);
  BiosKey k = buffer.front();
  buffer.pop_front();
  if (k.ch == 0) {
    // A key {0, 72} is returned as 0 now and as 72 by the next call, ahead of any queued key.
    scanPending = true;
    pendingScan = k.scan;
  }
  return k.ch;
}

uint8_t KeyboardFlags() { return CurrentBackend().ShiftFlags(); }

}  // namespace disklore

// Stand-in for the BIOS keyboard: a buffer of (character, scan code) pairs, read CRT-style
// (an extended key gives 0 and then its scan code on the next read), and the flag byte.
#pragma once
#include <cstdint>

#include "platform/scan_codes.h"

namespace disklore {

struct BiosKey {
  uint8_t ch = 0;
  uint8_t scan = 0;
};
constexpr BiosKey EscKey{27, ScanEsc};

// True when a key (or the second byte of an extended key) is waiting. Never blocks.
bool KeyPressed();
// Waits for a key; 0 for an extended key, whose scan code the next call returns.
uint8_t ReadKey();
// Waits up to ms for input of any kind (key, mouse, signal); returns at once when some is
// pending. Waiting loops call this so that an idle program uses no processor time; with
// WaitUntilInput the wait has no end but input, a resize or a stop request.
void WaitForInput(int ms);
constexpr int WaitUntilInput = -1;
// BIOS keyboard flag byte (bit 3: Alt held).
uint8_t KeyboardFlags();
constexpr uint8_t KbAltFlag = 0x08;

// Backends put keys here.
void PushBiosKey(BiosKey key);
void ClearKeyboardBuffer();  // also the keyboard's reset: nothing typed ahead
// What a backend's poll gives while the program is being stopped: a wait (timeoutMs not 0)
// with nothing typed ahead gets Esc, which leaves it without change.
void PushEscForStop(int timeoutMs);
bool KeyboardBufferEmpty();

}  // namespace disklore

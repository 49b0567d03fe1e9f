/*
 * Passes speaker calls to whichever backend is current, 0 hertz meaning off.
 */
#include "platform/speaker.h"

#include "platform/backend.h"

namespace disklore {
void SoundOn(uint32_t hz) { CurrentBackend().Tone(hz); }
void SoundOff() { CurrentBackend().Tone(0); }
}  // namespace disklore

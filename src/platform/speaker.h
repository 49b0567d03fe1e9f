// Stand-in for the PC speaker.
#pragma once
#include <cstdint>

namespace disklore {
void SoundOn(uint32_t hz);
void SoundOff();
}  // namespace disklore

// The Search List: entries selected by the searches, walked instead of a catalogue list
// while it governs.
#pragma once
#include <cstdint>

namespace disklore {

extern bool SearchListOn;    // the Search List governs the current list
extern uint8_t LoadOption;   // 1 Package Name, 2 File Name, 3 Label Name

}  // namespace disklore

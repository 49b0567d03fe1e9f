// The numbered one-line messages and the "Error" box that shows them.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace disklore {

constexpr int MessageCount = 33;
// MessageTable[n] is message n (1..33); index 0 is empty.
extern const std::array<std::string, MessageCount + 1> MessageTable;

// The "Error" box with message `number`; waits for a key or a click.
void ShowMessage(uint8_t number);
// "Search List is empty" while the Search List governs, else "Disk-Lore! database is empty".
void ShowEmptyMessage();

}  // namespace disklore

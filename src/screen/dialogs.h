// The standard pop-up dialogs, all centred and sized from their longest text, and the text
// helpers for record data shown in forms and lists.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace disklore {

// "Please Respond": true for Yes. Starts on No; Esc and N answer No.
bool AskYesNo(std::string_view question);
// "Please Select" between two choices; proposes the change from `current` (true = choice1
// selected now). Returns true when choice1 is selected; Esc returns `current`.
bool SelectChoice(bool current, std::string_view line1, std::string_view line2,
                  std::string_view choice1, std::string_view choice2);
// "Please Wait" window; stays open until CloseWait or PopScreen.
void ShowWait(std::string_view message);
// Keeps the wait window until `seconds` after it was opened (not with QUICK), then closes it.
void CloseWait(int32_t seconds);
// No wait window opened yet (start-up).
void ResetWaitWindow();
// Waits for a key or a click; a held mouse button does not count.
void PressAnyKey();
// A one-line note at screen rows row..row+2 that waits for a key.
void ShowNote(int row, std::string_view message);

// Inserts blanks between the packed fields of an index key for display, by list kind
// (1 package, 2 file, 3 label, 4 Search List, which uses LoadOption); at most 79 characters.
// The first form uses the current ListKind.
void KeyDisplayText(std::string& keyText);
void KeyDisplayText(std::string& keyText, uint8_t listKind);
// 62 blanks at column 12, row 2 of the current window (the entry form's message line).
void ClearPromptLine();

}  // namespace disklore

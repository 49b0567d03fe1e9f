// The record screen: one entry in full, in the layout of the entry form, stepping through the
// current list. Files View tags and untags on it, Files Remove removes, Files Alter chooses
// the entry for the entry form.
#pragma once
#include <cstdint>

namespace disklore {

// The modes the Files menu passes.
constexpr uint8_t ViewMode = 5;
constexpr uint8_t RemoveMode = 6;
constexpr uint8_t AlterMode = 7;

// Shows entry r (the first of the list when r names none) until the user leaves; chosen is
// set by Alterations, finished by Esc (and by Main Menu in Alter mode). Returns the entry
// shown last, 0 when the list it walks has become empty.
int32_t RecordScreen(int32_t r, uint8_t mode, bool& chosen, bool& finished);

// The Files menu commands: View, Remove and the Alter loop, on CurrentRecord. While the Search
// List is on they walk it; otherwise the catalogue in the order chosen last.
void RunViewEntries();
void RunRemoveEntries();
void RunAlterEntries();

}  // namespace disklore

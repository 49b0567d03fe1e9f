// The entry form: the full screen on which a new entry is typed (Files, New) or an existing one
// changed (Files, Alter). It also draws the pieces the record screen shares with it: the
// dividing lines, the field display and the two text boxes.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "data/package_record.h"
#include "screen/widgets.h"

namespace disklore {

constexpr int FormButtonCount = 7;

// The form's own state, for the one form open at a time; each opening starts it afresh
// (ResetEntryForm).
struct EntryFormState {
  // Buttons of the form: 1 NotePad, 2 Clear Slate / Clear Changes, 3 Save, 4 Main Menu,
  // 5 File Name (the field pane), 6 Description, 7 Hardware. Index 0 is unused.
  std::array<ButtonSpec, FormButtonCount + 1> FormButtons = {{
      {},
      {" NotePad ", 1, 2, 2},
      {" Clear Slate ", 1, 19, 2},
      {" Save ", 1, 39, 2},
      {" Main Menu ", 1, 55, 2},
      {" File Name:", 1, 7, 4},
      {" Description ", 1, 3, 9},
      {" Hardware ", 1, 53, 9},
  }};
  // The field of the pane that editing starts on; 1 when the form opens and after a reset.
  uint8_t FieldPosition = 1;
  int CurrentButton = 5;      // the lit button
  bool Altering = false;      // an existing entry is changed (Files, Alter), not a new one typed
  int32_t AlterNumber = 0;    // the entry being altered
  PackageRecord AlterRecord;  // its fields as they are being changed
};
extern EntryFormState Form;

// The form's state as before it is first opened.
void ResetEntryForm();

// New (r = 0) or Alter (r = the entry). Returns the entry saved last, or current when nothing
// was saved.
int32_t EntryForm(int32_t r, int32_t current);
// The menu's New command: the two texts from DISKLORE.M01/M02 before the form and back after.
void RunNewEntry();

// Shared with the record screen.
void DrawFormFrame();
// Values in palette entry 18 (normal) or 16 (being edited); a diskette entry's file name and
// the date always in 18.
void ShowEntryFields(const PackageRecord& record, bool normal);
void ShowDescriptionBox();
void ShowHardwareBox();

// Messages 8 and 9 for a blank package or file name, 24 for a file name DOS would not take.
bool CheckEntry(const PackageRecord& record);
// Whether a file name (value form, no middle dots) is a DOS 8.3 name.
bool ValidDosFileName(const std::string& name);
// A New form's record: every text field middle dots to its width, numbers 0; both texts blank.
void ClearEntry(PackageRecord& record);

}  // namespace disklore

// One-line field entry: a field is edited in place, in overwrite mode, with its blanks shown
// as middle dots. Fields are grouped in a pane of up to ten that the user moves between with
// Tab, the arrows and Enter; each field keeps its own cursor. Category fields offer the
// Quick Pick list on their pick key.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/field_text.h"

namespace disklore {

constexpr int MaxPaneFields = 10;

// Pick keys callers pass to EditField.
constexpr uint8_t PickNone = 0;
constexpr uint8_t PickFileFinder = 20;  // file-name field of the entry form (also Ctrl-T)
constexpr uint8_t PickCategory = 174;   // category fields (Alt-C)

// Results of EditField besides a field number 1 ... Pane.FieldCount.
constexpr uint8_t FieldAccepted = 254;   // Enter in a single-field pane
constexpr uint8_t FieldCancelled = 255;  // Esc or a mouse click
// How long the beeper sounds for a typed character a field or the editor does not take.
constexpr int RefusedCharacterBeepMs = 100;

// The pane being edited (one at a time; BeginPane replaces it).
struct FieldPane {
  uint8_t FieldCount = 1;
  std::array<uint8_t, MaxPaneFields> FieldCursors{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // 1-based
  uint8_t FieldAttribute = 0x70;
  bool EditEnded = false;
  // The key that ended the last EditField call: tells a click (197) from Esc when both cancel.
  uint8_t FieldEndKey = 0;
};
extern FieldPane Pane;

void BeginPane(uint8_t count, uint8_t attribute);
// The pane as before the first BeginPane: one field, every cursor at 1, nothing ended.
void ResetPane();
// Edits text (field form, kept at exactly w characters) at window-relative (x, y). Returns
// the field to move to (multi-field panes), FieldAccepted or FieldCancelled.
uint8_t EditField(std::string& text, uint8_t x, uint8_t y, uint8_t w, uint8_t field,
                  uint8_t pickKey);

// The HelpLine text EditField shows for a pick key, in a multi-field pane or a single field.
std::string FieldHelpText(uint8_t pickKey, bool multiField);

}  // namespace disklore

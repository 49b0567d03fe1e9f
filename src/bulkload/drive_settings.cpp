/*
 * Lets the user change the two BulkChoices values that GrabAllFiles later hands to the diskette
 * scan, each in its own dialog.
 */
#include "bulkload/drive_settings.h"

#include "screen/dialogs.h"
#include "screen/field_entry.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace disklore {

namespace {
constexpr int ExtensionWidth = 3;
}  // namespace

void SelectDrive() {
  bool onA = BulkChoices.FloppyDrive != "B:\\";
  std::string current = onA ? "A:" : "B:";
  bool chooseA =
      SelectChoice(onA, "Current floppy drive is: " + current, "Change to: ", "A:", "B:");
  BulkChoices.FloppyDrive = chooseA ? "A:\\" : "B:\\";
}

void EditExtension() {
  PushScreen();
  OpenWindow({17, 14, 48, 18, 1, Palette[PalFieldWindow], ""});
  BeginPane(1, Palette[PalField]);
  PutText(4, 2, Palette[PalFieldWindow], "File Extension:");
  std::string field = FieldText(BulkChoices.ExtensionFilter, ExtensionWidth);
  for (;;) {
    uint8_t result = EditField(field, 20, 2, ExtensionWidth, 1, PickNone);
    if (result == FieldCancelled) break;
    if (result == FieldAccepted) {
      std::string text = FieldValue(field, false);
      // A refusal goes round the loop again with the typed text still in the field; BulkChoices
      // changes only after a yes.
      if (AskYesNo(" Accept File Extension: " + text)) {
        BulkChoices.ExtensionFilter = text;
        break;
      }
    }
  }
  PopScreen();
}

}  // namespace disklore

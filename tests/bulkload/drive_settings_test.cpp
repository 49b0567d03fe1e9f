// The drive and extension settings.
#include "bulk_fixture.h"

namespace disklore::testing {
namespace {

using Script = std::function<void(ScriptedBackend&)>;

class DriveSettings : public BulkLoadTest {};

// Each row sets the drive in use, queues its keys and runs the dialog to its end. With A: in use
// the proposal is B:, so Left and then Enter lands on A: again and nothing changes.
TEST_F(DriveSettings, SelectDriveProposesTheOtherDrive) {
  struct Case {
    const char* what;
    const char* before;
    Script keys;
    const char* after;
  };
  const std::vector<Case> cases = {
      {"Enter takes the proposed B:", "A:\\", [](ScriptedBackend& b) { b.Key(13); }, "B:\\"},
      {"Enter takes the proposed A:", "B:\\", [](ScriptedBackend& b) { b.Key(13); }, "A:\\"},
      {"Esc keeps the drive", "B:\\", [](ScriptedBackend& b) { b.Key(27); }, "B:\\"},
      {"the arrow goes back to the drive in use", "A:\\",
       [](ScriptedBackend& b) { b.Extended(ScanLeft).Key(13); }, "A:\\"},
      {"the letter of an option chooses it", "A:\\", [](ScriptedBackend& b) { b.Key('b').Key(13); },
       "B:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BulkChoices.FloppyDrive = c.before;
    // The keys are queued before the dialog starts, because it reads them while Finishes runs it.
    c.keys(backend);
    ASSERT_TRUE(Finishes(SelectDrive));
    EXPECT_EQ(BulkChoices.FloppyDrive, c.after);
  }
  BulkChoices.FloppyDrive = "B:\\";
  // With no keys queued the dialog cannot end, so Finishes gives false and leaves the screen drawn
  // for the checks below.
  EXPECT_FALSE(Finishes(SelectDrive));
  EXPECT_TRUE(ScreenShows("   Current floppy drive is: B:   ")) << ScriptedBackend::Dump();
  EXPECT_TRUE(ScreenShows("   Change to: "));
  EXPECT_TRUE(ScreenShows(" \xAE A: \xAF "));
}

TEST_F(DriveSettings, EditExtensionAsksBeforeItAccepts) {
  struct Case {
    const char* what;
    const char* before;
    Script keys;
    const char* after;
  };
  // In the last row the first Esc answers the question as No and the second leaves the editor, so
  // the typed TXT is dropped and ZIP stays.
  const std::vector<Case> cases = {
      {"typed and accepted, as typed", "",
       [](ScriptedBackend& b) { b.Keys("zip").Key(13).Key('y'); }, "zip"},
      {"No goes on editing", "",
       [](ScriptedBackend& b) {
         // Key 25 (Ctrl-Y) empties the field, so COM replaces the refused EXE instead of being
         // added to it.
         b.Keys("EXE").Key(13).Key('n').Key(25).Keys("COM").Key(13).Key('y');
       },
       "COM"},
      {"an accepted empty text turns the filter off", "ZIP",
       [](ScriptedBackend& b) { b.Key(25).Key(13).Key('y'); }, ""},
      {"Esc keeps the filter", "ZIP", [](ScriptedBackend& b) { b.Key(25).Keys("TXT").Key(27); },
       "ZIP"},
      {"Esc after a No keeps it too", "ZIP",
       [](ScriptedBackend& b) { b.Key(25).Keys("TXT").Key(13).Key(27).Key(27); }, "ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BulkChoices.ExtensionFilter = c.before;
    c.keys(backend);
    ASSERT_TRUE(Finishes(EditExtension));
    EXPECT_EQ(BulkChoices.ExtensionFilter, c.after);
    // Every way out, accepted or cancelled, must take down the windows it opened.
    EXPECT_EQ(WindowStackDepth(), 0);
  }

  BulkChoices.ExtensionFilter = "Z";
  EXPECT_FALSE(Finishes(EditExtension));
  EXPECT_EQ(Text(21, 16, 15), "File Extension:");
  EXPECT_EQ(Attr(21, 16), Palette[36]);
  // The field is three places wide, and 0xFA dots fill the unused ones.
  EXPECT_EQ(Text(37, 16, 3), "Z\xFA\xFA");
  EXPECT_EQ(Attr(37, 16), Palette[21]);
  // The two corners put the frame at columns 17 to 48 and rows 14 to 18.
  EXPECT_EQ(static_cast<uint8_t>(Text(17, 14, 1)[0]), 0xDA);  // single-line frame
  EXPECT_EQ(static_cast<uint8_t>(Text(48, 18, 1)[0]), 0xD9);
  while (WindowStackDepth() > 0) PopScreen();
  // End moves behind the Z, so IP completes it to ZIP. No answer is queued, so the run stops at
  // the question.
  backend.Extended(ScanEnd).Keys("IP").Key(13);
  EXPECT_FALSE(Finishes(EditExtension));
  EXPECT_TRUE(ScreenShows(" Accept File Extension: ZIP")) << ScriptedBackend::Dump();
}

}  // namespace
}  // namespace disklore::testing

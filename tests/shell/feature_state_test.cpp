// The features' records of state: after a run has changed each of them, the reset the shell's
// tests start from puts every one back as before start-up.
#include "../support/feature_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/shell_start.h"
#include "common/fixed_text.h"
#include "load/archive_members.h"
#include "platform/scripted_backend.h"

namespace disklore {
namespace {

// Resets the features, starts the program in a scratch home, writes changed values into the
// features' records, then resets again and compares. Most records are compared whole with a newly
// constructed value. Form and Browsing are checked field by field, so a field added to either
// needs its own line both among the changes and among the checks.
TEST(FeatureState, TheResetLeavesNothingOfARunInTheFeatures) {
  testing_support::ResetFeatureState();
  // mkdtemp writes the finished name over the X's, so this has to be a writable array.
  char tmpl[] = "/tmp/disklore-features-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  // A failed ASSERT returns from the test at once; the destructor still removes the scratch home
  // then.
  struct Cleanup {
    std::string dir;
    ~Cleanup() { std::filesystem::remove_all(dir); }
  } cleanup{dir};
  std::string message;
  ASSERT_TRUE(testing_support::PrepareStartupHome(dir, message)) << message;
  ScriptedBackend script;
  // Queued before the start, because waiting for input past the end of the script throws
  // EndOfScript.
  script.Key(13);
  ASSERT_EQ(testing_support::StartWith({"QUICK"}), -1) << ScriptedBackend::Dump();

  // The start-up booked and blanked the diskette's tables; the rest as a run's commands leave it.
  ASSERT_FALSE(Diskette == DisketteTables{});
  Diskette.FileCount = 1;
  Diskette.DiskLabel = "SET1";
  BulkChoices.FloppyDrive = "B:\\";
  BulkChoices.ExtensionFilter = "ZIP";
  BulkChoices.RecentLabels[0] = "SET1";
  BulkChoices.ManualStep = 3;
  // Flipped, not set, so it differs from the default whichever that is.
  LoadCore.ArchiveContents = !LoadCore.ArchiveContents;
  Output.DestinationName = "MY.TXT";
  Output.AppendMode = true;
  Output.ExportOk = false;
  Output.PrintJob = {7, 3, true};
  Output.PrinterPatienceMs = 200;
  SearchDialog.SearchCriteria[2] = PadTo("EXE", SearchCriterionWidth, MiddleDot);
  SearchDialog.SearchItemLit = 4;
  Form.FieldPosition = 3;
  Form.CurrentButton = 6;
  Form.Altering = true;
  Form.AlterNumber = 12;
  Form.AlterRecord.PackageName = "ALTERED";
  Form.FormButtons[2].Label = " Clear Changes ";
  Browsing.SearchText = "Pk";
  Browsing.CurrentButton = 7;
  Browsing.ButtonBar[1].State = 0;
  Finder.FinderList[1] = "..";
  Finder.FinderCount = 1;
  ReadFileDialog.LastName = "README.TXT";

  testing_support::ResetFeatureState();
  EXPECT_TRUE(Diskette == DisketteTables{});
  EXPECT_TRUE(BulkChoices == BulkLoadChoices{});
  // The literal pins the default itself: comparing with BulkLoadChoices{} would still pass if both
  // changed together.
  EXPECT_EQ(BulkChoices.FloppyDrive, "A:\\");
  EXPECT_TRUE(LoadCore == LoadCoreSettings{});
  EXPECT_TRUE(Output == OutputState{});
  EXPECT_EQ(Output.DestinationName, "DISKLORE.TXT");
  EXPECT_TRUE(SearchDialog == SearchDialogState{});
  // A blank criterion is a full width of middle dots, not an empty string.
  EXPECT_EQ(SearchDialog.SearchCriteria[2], Repeat(MiddleDot, SearchCriterionWidth));
  EXPECT_EQ(Form.FieldPosition, 1);
  EXPECT_EQ(Form.CurrentButton, 5);
  EXPECT_FALSE(Form.Altering);
  EXPECT_EQ(Form.AlterNumber, 0);
  EXPECT_EQ(Form.AlterRecord.PackageName, "");
  EXPECT_EQ(Form.FormButtons[2].Label, " Clear Slate ");
  EXPECT_EQ(Browsing.SearchText, std::string(SearchTextLength, ' '));
  EXPECT_EQ(Browsing.CurrentButton, 2);
  EXPECT_EQ(Browsing.ButtonBar[1].State, 1);
  EXPECT_TRUE(Finder == FinderState{});
  EXPECT_TRUE(ReadFileDialog == ReadFileDialogState{});
}

}  // namespace
}  // namespace disklore

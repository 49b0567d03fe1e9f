// The Bulk Load menu items run the module.
#include "../bulkload/bulk_fixture.h"
#include "shell/main_menu.h"

namespace disklore::testing {
namespace {

class DriveSettings : public BulkLoadTest {};

TEST_F(DriveSettings, BulkLoadMenuItemsRunTheirOperations) {
  SetDriveRoot('A', "");  // Automatic Mode then stops at once, before the label
  struct Case {
    int item;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {1, "Requested floppy drive is not ready"},
      {2, " Grab All Files  "},
      {3, "Current floppy drive is: A:"},
      {4, "File Extension:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_FALSE(Finishes([&] { RunMenuCommand(3, c.item); }));
    EXPECT_TRUE(ScreenShows(c.shown)) << ScriptedBackend::Dump();
    EXPECT_FALSE(ScreenShows("not available"));
    while (WindowStackDepth() > 0) PopScreen();
  }
}

}  // namespace
}  // namespace disklore::testing

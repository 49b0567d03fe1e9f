// The global hot keys inside the list browser, with the handlers the shell registers.
#include "../lists/list_fixture.h"
#include "shell/startup.h"

namespace disklore::testing {
namespace {

class Browser : public ListScreens {};

TEST_F(Browser, HotKeysAndTheNotePadButtonWorkInside) {
  RegisterShellHandlers();
  int32_t r = Add("Able", "A.EXE", "D");
  TagPackage(r);
  backend.Extended(ScanF5);
  BrowseUntilScriptEnds(r);
  EXPECT_TRUE(ScreenShows("List of Tagged Programs"));
  CloseAll();

  backend.Keys("n");
  BrowseUntilScriptEnds(r);
  EXPECT_TRUE(ScreenShows("NotePad feature has been turned OFF"));
  CloseAll();
}

// ---- the entry summary -------------------------------------------------------------------

class Summary : public ListScreens {};

}  // namespace
}  // namespace disklore::testing

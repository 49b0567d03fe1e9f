// The Misc Stuff settings dialogs and the database statistics, driven through the scripted
// backend on a real catalogue in a temporary directory.
#include "settings/misc_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../support/catalogue_home.h"
#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "platform/mouse_driver.h"
#include "platform/scan_codes.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"
#include "screen/window_stack.h"
#include "settings/database_stats.h"
#include "store/catalogue_init.h"
#include "store/package_store.h"

using namespace disklore;
namespace fs = std::filesystem;

namespace {

class Settings : public ::testing::Test {
 protected:
  ScriptedBackend backend;
  std::string dir;

  void SetUp() override {
    ResetScreenState();
    dir = testing_support::MakeTempDir("settings");
    ASSERT_FALSE(dir.empty());
    std::string message;
    ASSERT_TRUE(CreateEmptyCatalogue(dir, message)) << message;
    testing_support::UseCatalogueHome(dir);
    LoadConfiguration();
    Config.BeeperTone = 0;
    Program.MessageDelay = 0;
    SetVideoMode(3);
    UseColourPalette();
    SetWholeScreen();
    MouseInit();
  }
  void TearDown() override { fs::remove_all(dir); }

  static bool ScreenShows(const std::string& text) {
    for (int row = 1; row <= ScreenRows; ++row)
      if (ScriptedBackend::Row(row).find(text) != std::string::npos) return true;
    return false;
  }
  // Runs a dialog until it ends or the script runs out (then its screen stays for a look).
  static void Run(const std::function<void()>& dialog) {
    try {
      dialog();
    } catch (const EndOfScript&) {
    }
  }
};

TEST(FormatCount, CommasEveryThreeDigitsInTenColumns) {
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {0, "         0"},
      {999, "       999"},
      {1000, "     1,000"},
      {65535, "    65,535"},
      {1234567, " 1,234,567"},
      {99999999, "99,999,999"},
      {2147483647, "2,147,483,647"},  // the longest count is not cut
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatCount(value), text) << value;
}

TEST_F(Settings, CursorLinesWrapAtTheAdapterLimit) {
  struct Case {
    const char* what;
    uint8_t mode, start, end;
    uint8_t scan;
    uint8_t wantStart, wantEnd;
  };
  const std::vector<Case> cases = {
      {"colour: Down at start 7 wraps to 0", 3, 7, 7, ScanDown, 0, 7},
      {"mono: Down at start 7 goes on to 8", 7, 7, 12, ScanDown, 8, 12},
      {"mono: Down at start 13 wraps to 0", 7, 13, 13, ScanDown, 0, 13},
      {"colour: Right at start 0 wraps to 7", 3, 0, 7, ScanRight, 7, 7},
      {"colour: Up at end 7 wraps to 0", 3, 6, 7, ScanUp, 6, 0},
      {"mono: Left at end 0 wraps to 13", 7, 6, 0, ScanLeft, 6, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetVideoMode(c.mode);
    Config.CursorStart = c.start;
    Config.CursorEnd = c.end;
    backend.Extended(c.scan).Key(13).Key('Y');
    SetCursorSize();
    EXPECT_EQ(Config.CursorStart, c.wantStart);
    EXPECT_EQ(Config.CursorEnd, c.wantEnd);
    EXPECT_EQ(WindowStackDepth(), 0);
  }
}

TEST_F(Settings, CursorShapeShowsWhileChangingAndComesBackOnEscOrNo) {
  Config.CursorStart = 6;
  Config.CursorEnd = 7;
  backend.Extended(ScanRight).Extended(ScanRight);
  Run(SetCursorSize);
  // The working shape is on the "X" the dialog writes, the old one is shown beside it.
  EXPECT_TRUE(ScreenShows("  Current Setting >>  6  7")) << ScriptedBackend::Dump();
  EXPECT_TRUE(ScreenShows("        Change to >>  4  7")) << ScriptedBackend::Dump();
  EXPECT_EQ(Cursor.startLine, 4);
  EXPECT_EQ(Cursor.col, 26);
  EXPECT_EQ(Cursor.row, 14);
  while (WindowStackDepth() > 0) PopScreen();

  for (const char* ending : {"\x1b", "\rN"}) {
    SCOPED_TRACE(ending[0] == 27 ? "Esc" : "No");
    Config.CursorStart = 6;
    backend.Extended(ScanRight).Keys(ending);
    SetCursorSize();
    EXPECT_EQ(Config.CursorStart, 6);
    EXPECT_EQ(Config.CursorEnd, 7);
  }
}

TEST_F(Settings, BeeperToneStopsAtItsLimitsAndSpaceSoundsIt) {
  struct Case {
    int32_t from;
    std::vector<uint8_t> scans;
    int32_t want;
  };
  const std::vector<Case> cases = {
      {6900, {ScanUp, ScanUp}, 7000},
      {6950, {ScanLeft}, 6950},  // a step would pass the limit
      {100, {ScanDown, ScanRight}, 0},
      {880, {ScanDown}, 780},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    Config.BeeperTone = c.from;
    for (uint8_t scan : c.scans) backend.Extended(scan);
    backend.Key(13).Key('Y');
    SetBeeperTone();
    EXPECT_EQ(Config.BeeperTone, c.want);
  }

  // Space sounds the working tone and follows it; leaving silences the speaker; Esc keeps
  // the setting.
  Config.BeeperTone = 1000;
  backend.tones.clear();
  backend.Key(' ').Extended(ScanUp).Key(27);
  SetBeeperTone();
  EXPECT_EQ(backend.tones, (std::vector<uint32_t>{1000, 1100, 0}));
  EXPECT_EQ(Config.BeeperTone, 1000);
}

TEST(PointerTable, ArrowsMoveThroughTheGridAndWrap) {
  struct Case {
    KeyCode key;
    int from, to;
  };
  const std::vector<Case> cases = {
      {KeyUp, 2, 18},   {KeyDown, 19, 3},  {KeyUp, 6, 2},    {KeyDown, 5, 9},
      {KeyLeft, 1, 20}, {KeyRight, 20, 1}, {KeyRight, 4, 5}, {KeyLeft, 9, 8},
      {KeyUp, 20, 16},  {KeyDown, 20, 4},  {KeyEnter, 7, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(PointerEntryAfter(c.key, c.from), c.to) << c.from;
  // Every entry is reached by each arrow from exactly one other entry: a table, no holes.
  for (KeyCode key : {KeyUp, KeyDown, KeyLeft, KeyRight}) {
    std::vector<int> hits(PointerChoices + 1, 0);
    for (int e = 1; e <= PointerChoices; ++e) ++hits[PointerEntryAfter(key, e)];
    for (int e = 1; e <= PointerChoices; ++e) EXPECT_EQ(hits[e], 1) << int(key) << " " << e;
  }
}

TEST_F(Settings, MousePointerChosenByArrowsOrClickSetsTheMouseUpAgain) {
  Config.PointerChar = 0x18;                    // entry 19
  backend.Extended(ScanDown).Key(13).Key('Y');  // wraps to entry 3
  SetMousePointer();
  EXPECT_EQ(Config.PointerChar, 0x04);
  EXPECT_EQ(MouseDriver.cursorMask & 0xFF, 0x04);  // the driver draws the new character
  EXPECT_TRUE(Mouse.MousePresent);

  // A click on a character selects it; "[ OK ]" accepts; a No answer goes on choosing.
  const PointerChoice& twelve = PointerTable[11];
  backend.Click(twelve.x + 1, twelve.y + 4).Click(SettingsOkCol + 2, SettingsBottom).Key('N');
  backend.Click(SettingsOkCol, SettingsBottom).Key('Y');
  SetMousePointer();
  EXPECT_EQ(Config.PointerChar, twelve.code);

  // A click outside the window leaves without change.
  backend.Extended(ScanLeft).Click(70, 10);
  SetMousePointer();
  EXPECT_EQ(Config.PointerChar, twelve.code);
}

TEST_F(Settings, MousePointerWithoutAMouseSaysSo) {
  backend.hasMouse = false;
  MouseInit();
  Run(RunMousePointer);
  EXPECT_TRUE(ScreenShows("Mouse is not active")) << ScriptedBackend::Dump();
}

TEST_F(Settings, PrinterControlCodeRoundTripsThroughTheConfigurationFile) {
  Config.PrinterCode.clear();
  backend.Keys("\\[0m\r").Key('Y');
  SetPrinterControlCode();
  EXPECT_EQ(Config.PrinterCode, "\x1b[0m");
  WriteConfiguration();
  std::string image;
  {
    std::FILE* f = std::fopen((dir + "/DISKLORE.CFG").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[64];
    image.assign(buf, std::fread(buf, 1, sizeof buf, f));
    std::fclose(f);
  }
  // Stored with ESC itself, blank padded to its 30 characters.
  EXPECT_EQ(image.substr(10, 30), "\x1b[0m" + std::string(26, ' '));
  Config.PrinterCode = "something else";
  LoadConfiguration();
  EXPECT_EQ(Config.PrinterCode, "\x1b[0m");
  // Shown with the backslash again; an Esc leaves it alone.
  Run(SetPrinterControlCode);
  EXPECT_TRUE(ScreenShows("\\[0m")) << ScriptedBackend::Dump();
  while (WindowStackDepth() > 0) PopScreen();
  backend.Key(27);
  SetPrinterControlCode();
  EXPECT_EQ(Config.PrinterCode, "\x1b[0m");
}

TEST_F(Settings, AnEmptyPrinterControlCodeIsConfirmedAsEmpty) {
  Config.PrinterCode = "AB";
  backend.Key(8).Key(8).Key(127).Key(127);  // whatever the field takes to clear it
  backend.Extended(ScanDel).Extended(ScanDel).Key(13);
  Run(SetPrinterControlCode);
  EXPECT_TRUE(ScreenShows(" Accept Printer Control Code : <empty>")) << ScriptedBackend::Dump();
  while (WindowStackDepth() > 0) PopScreen();
}

TEST_F(Settings, HelpLevelAndFormFeedProposeTheChange) {
  Config.HelpLevel = 1;
  Config.FormFeed = 0;
  backend.Key(13);
  SetHelpLevel();
  EXPECT_FALSE(HelpLevelOn());
  backend.Key(27);
  SetHelpLevel();
  EXPECT_FALSE(HelpLevelOn());
  // With help OFF the HelpLine shows the date and time instead of the hint.
  ShowHelp("a hint");
  EXPECT_EQ(ScriptedBackend::Row(24).find("a hint"), std::string::npos);
  backend.Key(13);
  SetFormFeed();
  EXPECT_EQ(Config.FormFeed, 1);
  Run(SetFormFeed);
  EXPECT_TRUE(ScreenShows("Form Feed is ON")) << ScriptedBackend::Dump();
  while (WindowStackDepth() > 0) PopScreen();
}

class DatabaseStats : public Settings {
 protected:
  void SetUp() override {
    Settings::SetUp();
    testing_support::OpenCatalogueLayers();
    ASSERT_EQ(IoStatus, 0);
  }
  void TearDown() override {
    CloseDatabase();
    Settings::TearDown();
  }
  // What the four counted files take on disk, read independently of the store.
  int64_t CountedFileBytes() {
    FlushDataFile(Catalogue().PackageFile);
    FlushDataFile(Catalogue().TextFile);
    FlushIndexFile(Catalogue().CategoryIndex);
    FlushIndexFile(Catalogue().FileIndex);
    int64_t sum = 0;
    for (const char* name : {"DISKLORE.DB1", "DISKLORE.DB2", "DISKLORE.DX1", "DISKLORE.DX3"})
      sum += static_cast<int64_t>(fs::file_size(fs::path(dir) / name));
    return sum;
  }
};

TEST_F(DatabaseStats, EmptyCatalogue) {
  std::vector<std::string> lines = DatabaseStatsLines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "   Disk Drive  C:");
  EXPECT_EQ(lines[4], "   Number of Records              0");
  EXPECT_EQ(lines[5], "   Total Database Size   " + FormatCount(CountedFileBytes()) + " bytes");
  EXPECT_EQ(lines[6], "   Average Record Size            0 bytes");
  EXPECT_EQ(lines[7], "   Additional Capacity       A whole bunch !");
  // The drive's figures come from the file system the home is on.
  fs::space_info space = fs::space(dir);
  EXPECT_EQ(lines[1], "   Disk Size             " +
                          FormatCount(static_cast<int64_t>(space.capacity) / 1000) + " kb");

  // The window shows the lines and waits for a key.
  backend.Key(' ');
  ShowDatabaseStats();
  EXPECT_EQ(WindowStackDepth(), 0);
}

TEST_F(DatabaseStats, LoadedCatalogue) {
  for (int i = 1; i <= 3; ++i) {
    PackageRecord record;
    record.PackageName = "Package " + std::to_string(i);
    record.FileName = "FILE" + std::to_string(i) + ".ZIP";
    record.LabelName = "DISK1";
    record.Categories[0] = "games";
    ClearBuffer(Editors.Description);
    ClearBuffer(Editors.Hardware);
    AddEntry(record, Editors.Description, Editors.Hardware);
  }
  std::vector<std::string> lines = DatabaseStatsLines();
  ASSERT_EQ(lines.size(), 8u);
  int64_t total = CountedFileBytes();
  EXPECT_EQ(lines[4], "   Number of Records              3");
  EXPECT_EQ(lines[5], "   Total Database Size   " + FormatCount(total) + " bytes");
  EXPECT_EQ(lines[6], "   Average Record Size   " + FormatCount(total / 3) + " bytes");
  EXPECT_EQ(lines[7].substr(0, 25), "   Additional Capacity   ");
  EXPECT_EQ(lines[7].substr(35), " Records");
  EXPECT_NE(lines[7].substr(25, 10), FormatCount(0));

  Run(ShowDatabaseStats);
  EXPECT_TRUE(ScreenShows(" Database Stats ")) << ScriptedBackend::Dump();
  EXPECT_EQ(ScriptedBackend::Text(2, 9, int(lines[4].size())), lines[4]);
  EXPECT_EQ(ScriptedBackend::Attr(2, 9), Palette[PalWindowText]);
  while (WindowStackDepth() > 0) PopScreen();
}

}  // namespace

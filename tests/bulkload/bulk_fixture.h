// Fixture of the Bulk Load tests: a fresh temporary catalogue home as drive C:, a fresh
// temporary directory as drive A: (the diskette), the scripted backend with a main screen, and
// helpers to build diskette contents with chosen time stamps and to read what a scan found.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../support/catalogue_home.h"
#include "../support/list_walk.h"
#include "bulkload/bulk_load.h"
#include "bulkload/bulk_state.h"
#include "bulkload/diskette_scan.h"
#include "bulkload/drive_settings.h"
#include "bulkload/file_pick.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/scan_codes.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/current_list.h"
#include "screen/field_entry.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"
#include "screen/window_stack.h"
#include "store/catalogue_init.h"
#include "store/package_store.h"
#include "store/record_file.h"

namespace disklore::testing {

// A fixed local time for file stamps: 14 March 1994, 10:20:30.
inline std::time_t LocalTime(int year, int month, int day, int hour = 10, int minute = 20,
                             int second = 30) {
  return HostLocalTime(year, month, day, hour, minute, second);
}

class BulkLoadTest : public ::testing::Test {
 public:
  ScriptedBackend backend;
  std::string home_, disk_;

  void SetUp() override {
    ResetScreenState();
    ResetBulkLoad();
    home_ = MakeDir("/tmp/disklore_bulk_home_XXXXXX");
    disk_ = MakeDir("/tmp/disklore_bulk_disk_XXXXXX");
    InitDosLayer(home_);
    SetDriveRoot('A', disk_);
    SetDriveRoot('B', "");
    Program.HomeDir = "C:\\";
    Program.DebugMode = false;
    Program.EditorEnabled = true;
    Program.MessageDelay = 250;
    Config.HelpLevel = 1;
    Config.BeeperTone = 0;
    SetMemoryBudget(DefaultMemoryBudget);
    backend.SetTime(1995, 5, 1, 13, 7);
    SetVideoMode(3);
    UseColourPalette();
    SetWholeScreen();
    DrawMainFrame(1);
    MouseInit();
    ClearHelpNotice();
    AllocateBulkArrays();
    ClearFileTable();
  }

  void TearDown() override {
    while (WindowStackDepth() > 0) PopScreen();
    for (const std::string& dir : {home_, disk_}) {
      std::error_code ec;
      // Directories a test made unreadable must be opened again before they can go.
      for (auto it = std::filesystem::recursive_directory_iterator(
               dir, std::filesystem::directory_options::skip_permission_denied, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink() && it->is_directory()) chmod(it->path().c_str(), 0700);
      }
      chmod(dir.c_str(), 0700);
      std::filesystem::remove_all(dir, ec);
    }
  }

  static std::string MakeDir(const char* pattern) {
    std::string p = pattern;
    char* made = mkdtemp(p.data());
    EXPECT_NE(made, nullptr);
    return made ? p : std::string();
  }

  // ---- the diskette ---------------------------------------------------------------------
  std::string DiskPath(const std::string& rel) const { return disk_ + "/" + rel; }
  void Dir(const std::string& rel) const { std::filesystem::create_directories(DiskPath(rel)); }
  void File(const std::string& rel, std::time_t stamp = LocalTime(1994, 3, 14),
            const std::string& content = "x") const {
    std::filesystem::path p = DiskPath(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    SetTime(rel, stamp);
  }
  void SetTime(const std::string& rel, std::time_t stamp) const {
    struct timeval times[2] = {{stamp, 0}, {stamp, 0}};
    ASSERT_EQ(utimes(DiskPath(rel).c_str(), times), 0) << rel;
  }
  bool DiskHas(const std::string& rel) const { return std::filesystem::exists(DiskPath(rel)); }

  // ---- the catalogue --------------------------------------------------------------------
  void OpenCatalogue() {
    std::string message;
    ASSERT_TRUE(CreateEmptyCatalogue(home_, message)) << message;
    testing_support::OpenCatalogueLayers();
    ASSERT_EQ(IoStatus, 0);
  }
  // Record numbers of a whole list walk (1 package, 2 file, 3 label names), in list order.
  static std::vector<int32_t> ListRecords(uint8_t kind) {
    const uint8_t saved = CurrentList.ListKind;
    std::vector<int32_t> out = testing_support::WalkedNumbers(kind);
    CurrentList.ListKind = saved;
    return out;
  }
  static PackageRecord Entry(int32_t r) {
    PackageRecord record;
    ReadEntry(record, r, true, Editors.Description, Editors.Hardware);
    return record;
  }

  // ---- what a scan found ------------------------------------------------------------------
  // "LOCATION|NAME" of every FileTable entry, blanks trimmed, in table order.
  static std::vector<std::string> Found() {
    std::vector<std::string> out;
    for (int i = 1; i <= Diskette.FileCount; ++i)
      out.push_back(TrimRight(Diskette.FileTable[i].Location) + "|" +
                    TrimRight(Diskette.FileTable[i].Name));
    return out;
  }
  static std::vector<std::string> Dirs() {
    return std::vector<std::string>(Diskette.DirTable.begin() + 1,
                                    Diskette.DirTable.begin() + 1 + Diskette.DirCount);
  }
  static std::string CurrentDir() {
    std::string dir;
    DosGetCurrentDir(0, dir);
    return dir;
  }

  // ---- running scripted screens -------------------------------------------------------------
  // Runs an operation; false when the script ran out while it was still waiting for input.
  static bool Finishes(const std::function<void()>& operation) {
    try {
      operation();
    } catch (const EndOfScript&) {
      return false;
    }
    return true;
  }
  static std::string Text(int col, int row, int len) {
    return ScriptedBackend::Text(col, row, len);
  }
  static uint8_t Attr(int col, int row) { return ScriptedBackend::Attr(col, row); }
  static bool ScreenShows(const std::string& text) {
    for (int row = 1; row <= ScreenRows; ++row)
      if (ScriptedBackend::Row(row).find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace disklore::testing

// A home that runs out of space or cannot be written, made real with a small tmpfs: a save
// that fails says so and keeps every old file whole; Save & Quit asks before it quits without
// saving. Mounting needs root; elsewhere these tests are skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/feature_state.h"
#include "../support/shell_start.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "data/tag_list.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/screen_state.h"
#include "screen/window_stack.h"
#include "shell/command_line.h"
#include "shell/main_menu.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "store/catalogue_check.h"
#include "store/catalogue_init.h"
#include "store/package_store.h"
#include "store/record_file.h"

namespace disklore {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t PageBytes = 4096;
const char* const SavedFiles[3] = {"DISKLORE.NPD", "DISKLORE.CFG", "DISKLORE.TAG"};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FullHome : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetFeatureState();
    char tmpl[] = "/tmp/disklore-fullhome-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=512k") != 0) {
      std::string why = std::strerror(errno);
      fs::remove(dir_);
      dir_.clear();
      GTEST_SKIP() << "a small tmpfs could not be mounted (needs root): " << why;
    }
    mounted_ = true;
    std::string message;
    ASSERT_TRUE(testing_support::PrepareStartupHome(dir_, message)) << message;
  }
  void TearDown() override {
    if (filler_ >= 0) ::close(filler_);
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  int Start(const std::vector<std::string>& params) { return testing_support::StartWith(params); }

  // Started, with changes in all three files: a NotePad of two pages, new settings, a tag.
  void StartWithChanges() {
    script_.Key(13);
    ASSERT_EQ(Start({"QUICK"}), -1) << ScriptedBackend::Dump();
    for (int i = 0; i < 60; ++i)
      Editors.NotePad.Lines[std::size_t(i)] = FitLine("note line " + std::to_string(i));
    Config.BeeperTone = 1234;
    TagList[1] = TagEntry{1, PadTo("TAGGED.EXE  Tagged", TagNameWidth)};
    for (const char* name : SavedFiles) old_.push_back(ReadFile(dir_ + "/" + name));
  }

  // Fills the home, then frees exactly `pages` pages.
  void FillLeaving(std::size_t pages) {
    filler_ = ::open((dir_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(filler_, 0);
    std::string block(PageBytes, 'x');
    off_t size = 0;
    for (;;) {
      ssize_t n = ::write(filler_, block.data(), block.size());
      if (n <= 0) break;
      size += n;
    }
    size -= size % off_t(PageBytes);
    ASSERT_EQ(::ftruncate(filler_, size - off_t(pages * PageBytes)), 0);
  }

  bool Saved(int file) const {
    return ReadFile(dir_ + "/" + SavedFiles[file]) != old_[std::size_t(file)];
  }

  // Each file is either its old self or the whole new one; never cut short.
  void ExpectEachFileWhole() {
    std::string npd = ReadFile(dir_ + "/DISKLORE.NPD");
    if (npd != old_[0]) {
      EXPECT_NE(npd.find("note line 59"), std::string::npos);
      EXPECT_EQ(npd.substr(npd.size() - 3), "\x1A\r\n");
    }
    std::string cfg = ReadFile(dir_ + "/DISKLORE.CFG");
    ASSERT_EQ(cfg.size(), ConfigRecordSize);
    if (cfg != old_[1]) {
      EXPECT_EQ(DecodeConfigRecord(cfg).BeeperTone, 1234);
    }
    std::string tag = ReadFile(dir_ + "/DISKLORE.TAG");
    if (tag != old_[2]) {
      EXPECT_EQ(tag.size(), TagFileSize);
      EXPECT_NE(tag.find("TAGGED.EXE"), std::string::npos);
    }
    // No temporary file is left behind.
    for (const auto& e : fs::directory_iterator(dir_))
      EXPECT_NE(e.path().filename().string().rfind(".disklore-", 0), 0u) << e.path();
  }

  static bool ScreenShows(const std::string& text) {
    return ScriptedBackend::Dump().find(text) != std::string::npos;
  }

  std::string dir_;
  bool mounted_ = false;
  int filler_ = -1;
  std::vector<std::string> old_;
  ScriptedBackend script_;
};

TEST_F(FullHome, SaveAndContinueOnAFullHomeSaysSoAndKeepsTheOldFiles) {
  StartWithChanges();
  // With no page free every file fails; with more, the failure moves through the save (the
  // NotePad needs two pages, each other file one, and each rename frees the old file's pages;
  // a second link to the old configuration keeps its page taken, so the Tag file comes last).
  struct Case {
    std::size_t freePages;
    bool linkConfig;
    bool npd, cfg, tag;  // saved
  } cases[] = {{0, false, false, false, false},
               {1, false, false, true, true},
               {2, false, true, false, false},
               {3, true, true, true, false},
               {3, false, true, true, true}};
  const std::string link = dir_ + "/cfg.link";
  for (const Case& c : cases) {
    SCOPED_TRACE("free pages " + std::to_string(c.freePages) + (c.linkConfig ? ", linked" : ""));
    // Each round starts from the old files and a home full but for the pages given.
    if (filler_ >= 0) {
      ::close(filler_);
      filler_ = -1;
      fs::remove(dir_ + "/filler");
    }
    fs::remove(link);
    for (int f = 0; f < 3; ++f)
      std::ofstream(dir_ + "/" + SavedFiles[f], std::ios::binary | std::ios::trunc)
          << old_[std::size_t(f)];
    if (c.linkConfig) fs::create_hard_link(dir_ + "/DISKLORE.CFG", link);
    FillLeaving(c.freePages);
    const int depth = WindowStackDepth();
    const bool fails = !(c.npd && c.cfg && c.tag);
    // "Save files to disk ?" Yes, then a key for the error message.
    script_.Key('y');
    if (fails) script_.Key(13);
    SaveAndContinue();
    EXPECT_TRUE(script_.ScriptDone());
    EXPECT_EQ(WindowStackDepth(), depth);
    EXPECT_FALSE(Program.SaveBusy);
    EXPECT_EQ(Saved(0), c.npd);
    EXPECT_EQ(Saved(1), c.cfg);
    EXPECT_EQ(Saved(2), c.tag);
    ExpectEachFileWhole();
  }
}

TEST_F(FullHome, TheErrorMessageIsShownWhileTheSaveFails) {
  StartWithChanges();
  FillLeaving(0);
  // The message window waits for its key: the script ends there, with it on the screen.
  script_.Key('y');
  EXPECT_THROW(SaveAndContinue(), EndOfScript);
  EXPECT_TRUE(ScreenShows("Insufficient disk space")) << ScriptedBackend::Dump();
  EXPECT_FALSE(ScreenShows("Please Wait"));
}

TEST_F(FullHome, SaveAndQuitAsksBeforeItQuitsWithoutSaving) {
  StartWithChanges();
  FillLeaving(0);
  // Quit: yes; the message; "quit anyway?" No: back in the program, nothing lost.
  script_.Key('y').Key(13).Key('n');
  SaveAndQuit();
  EXPECT_TRUE(script_.ScriptDone());
  EXPECT_FALSE(Program.QuitBusy);
  EXPECT_FALSE(Saved(0));
  // Room again: the same Save & Quit now saves and ends with 0.
  ::close(filler_);
  filler_ = -1;
  fs::remove(dir_ + "/filler");
  script_.Key('y');
  int code = testing_support::ExitCodeOf(SaveAndQuit);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Saved(0) && Saved(1) && Saved(2));
  ExpectEachFileWhole();
}

TEST_F(FullHome, QuittingWithoutSavingEndsWithStatusOne) {
  StartWithChanges();
  FillLeaving(0);
  script_.Key('y').Key(13);
  EXPECT_THROW(SaveAndQuit(), EndOfScript);
  EXPECT_TRUE(ScreenShows("Files were not saved. Quit anyway ?")) << ScriptedBackend::Dump();
  // Asked again, Yes quits.
  Program.QuitBusy = false;
  PopScreen();
  script_.Key('y').Key(13).Key('y');
  int code = testing_support::ExitCodeOf(SaveAndQuit);
  EXPECT_EQ(code, 1);
  ExpectEachFileWhole();
  // Closing the catalogue removes its journal, and the room that frees may let the close's own
  // write of the Tag List succeed; the NotePad and the settings are not written again.
  EXPECT_FALSE(Saved(0) || Saved(1));
}

TEST_F(FullHome, AStopRequestOnAFullHomeEndsWithStatusOne) {
  StartWithChanges();
  FillLeaving(0);
  int code = testing_support::ExitCodeOf(QuitWithoutAsking);
  EXPECT_EQ(code, 1);
  ExpectEachFileWhole();
}

TEST_F(FullHome, AReadOnlyHomeIsNamedAsSuch) {
  ASSERT_EQ(::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=512k"), 0)
      << std::strerror(errno);
  EXPECT_EQ(Start({"QUICK"}), 1);
  std::string screen = ScriptedBackend::Dump();
  EXPECT_NE(screen.find("Critical File Error #150"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Home is read-only, can not write file: DISKLORE.DB1"), std::string::npos)
      << screen;
}

TEST_F(FullHome, ARebuildOnAFullHomeChangesNothing) {
  Program.HomeDir = "C:\\";
  SetMemoryBudget(DefaultMemoryBudget);
  InitRecordLayer();
  std::vector<std::string> before;
  for (const char* name : {"DISKLORE.DX1", "DISKLORE.DX2", "DISKLORE.DX3", "DISKLORE.DX4"})
    before.push_back(ReadFile(dir_ + "/" + name));
  FillLeaving(0);
  CheckReport report = RebuildIndexes(dir_, TagFilePath());
  EXPECT_EQ(report.result, CheckResult::Unusable);
  ASSERT_FALSE(report.lines.empty());
  EXPECT_EQ(report.lines.back().rfind("Rebuild: not done, DISKLORE.NX1: Disk write error", 0), 0u)
      << report.lines.back();
  int i = 0;
  for (const char* name : {"DISKLORE.DX1", "DISKLORE.DX2", "DISKLORE.DX3", "DISKLORE.DX4"})
    EXPECT_EQ(ReadFile(dir_ + "/" + name), before[std::size_t(i++)]) << name;
  for (const auto& e : fs::directory_iterator(dir_)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name.find(".bak") == std::string::npos && name.find(".NX") == std::string::npos)
        << name;
  }
}

// A Bulk Load of more files than the home has room for: the load stops at the entry that
// finds no space, with the message, what was loaded stays, the program goes on, and the
// catalogue is sound; the journal has not taken what the entries needed.
TEST_F(FullHome, ABulkLoadThatFillsTheHomeStopsThereAndTheProgramGoesOn) {
  const std::string disk = dir_ + "-disk";  // beside the small home, not in it
  fs::create_directories(disk);
  struct Cleanup {
    std::string dir;
    ~Cleanup() { fs::remove_all(dir); }
  } cleanup{disk};
  for (int i = 0; i < 500; ++i) std::ofstream(disk + "/FILE" + std::to_string(i) + ".TXT") << "x";
  script_.Key(13);
  ASSERT_EQ(Start({"QUICK"}), -1) << ScriptedBackend::Dump();
  SetDriveRoot('A', disk);
  FillLeaving(40);
  // The label, then the script ends at the message the full home brings.
  script_.Keys("FULL ONE").Key(13);
  EXPECT_THROW(RunMenuCommand(3, 1), EndOfScript);
  EXPECT_TRUE(ScreenShows("Insufficient disk space, can not add more Programs"))
      << ScriptedBackend::Dump();
  const int32_t loaded = EntryCount(EntrySource::Catalogue);
  EXPECT_GT(loaded, 0);
  EXPECT_LT(loaded, 500);
  while (WindowStackDepth() > 0) PopScreen();

  // The journal is not what filled the home: a full drive has its space back.
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(dir_.c_str(), &vfs), 0);
  const auto journal = int64_t(fs::file_size(dir_ + "/DISKLORE.JNL"));
  EXPECT_LE(journal, 4096) << "journal " << journal << ", free "
                           << int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);

  // The program goes on: the next load takes what room there is, says so and returns.
  script_.Keys("FULL TWO").Key(13).Key(13);
  RunMenuCommand(3, 1);
  EXPECT_TRUE(script_.ScriptDone());
  EXPECT_EQ(WindowStackDepth(), 0);
  const int32_t total = EntryCount(EntrySource::Catalogue);
  EXPECT_GE(total, loaded);
  EXPECT_LT(total, loaded + 500);
  // The space the journal gave back is there for the user's files: they save.
  script_.Key('y');
  SaveAndContinue();
  EXPECT_TRUE(script_.ScriptDone());
  EXPECT_EQ(WindowStackDepth(), 0);
  CloseDatabase();
  InitRecordLayer();
  CheckReport report = CheckCatalogue();
  std::string lines;
  for (const std::string& line : report.lines) lines += line + "\n";
  EXPECT_EQ(report.result, CheckResult::Clean) << lines;
  EXPECT_EQ(report.entries, total);
}

}  // namespace
}  // namespace disklore

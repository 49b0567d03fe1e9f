// Start-up, the fatal screens and the two saves, run on the scripted backend over a real
// catalogue in a temporary directory.
#include "shell/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../support/feature_state.h"
#include "../support/shell_start.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/fatal_errors.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "data/tag_list.h"
#include "platform/dos.h"
#include "platform/file_layer.h"
#include "platform/memory_budget.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"
#include "screen/current_list.h"
#include "screen/dialogs.h"
#include "screen/hot_keys.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/screen_output.h"
#include "screen/screen_state.h"
#include "screen/window_stack.h"
#include "shell/command_line.h"
#include "shell/shutdown.h"
#include "store/catalogue_files.h"
#include "store/catalogue_init.h"
#include "store/open_checks.h"

namespace disklore {
namespace {

namespace fs = std::filesystem;

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetFeatureState();
    char tmpl[] = "/tmp/disklore-startup-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::string message;
    ASSERT_TRUE(testing_support::PrepareStartupHome(dir_, message)) << message;
  }
  void TearDown() override {
    ResetShellRun();
    fs::remove_all(dir_);
  }

  // Runs the start-up; returns the exit code when the program ended, -1 when it reached the
  // main screen, -2 when it stopped waiting for keys.
  int Start(const std::vector<std::string>& params = {}) {
    return testing_support::StartWith(params);
  }

  // Row text without trailing blanks.
  static std::string Line(int row) {
    std::string s = ScriptedBackend::Row(row);
    // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }

  static std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir_;
  ScriptedBackend script_;
};

TEST_F(Startup, ReachesTheMainScreenWithTheWelcomeScreen) {
  script_.Key(13);
  EXPECT_EQ(Start({"QUICK"}), -1) << ScriptedBackend::Dump();
  EXPECT_EQ(Program.HomeDir, "C:\\");
  std::string title = ScriptedBackend::Text(21, 1, 40);
  EXPECT_EQ(title.substr(14, 12), " Disk-Lore! ");
  EXPECT_EQ(ScriptedBackend::Attr(21, 1), 0x02);
  EXPECT_NE(ScriptedBackend::Row(2).find("NotePad"), std::string::npos);
  EXPECT_EQ(Program.MessageDelay, 0);
}

// No key is queued, so a welcome screen would hold the start-up and give -2; reaching -1 already
// shows that it was skipped. The record is decoded from the default image to make HelpLevel the
// only difference.
TEST_F(Startup, WelcomeScreenOnlyWithHelpOn) {
  ConfigRecord cfg = DecodeConfigRecord(DefaultConfigImage());
  cfg.HelpLevel = 0;
  std::ofstream(dir_ + "/DISKLORE.CFG", std::ios::binary | std::ios::trunc)
      << EncodeConfigRecord(cfg);
  EXPECT_EQ(Start(), -1);
  EXPECT_EQ(ScriptedBackend::Dump().find("Welcome"), std::string::npos);
}

TEST_F(Startup, MissingFilesEndThroughTheFatalFileError) {
  for (const char* name : {"DISKLORE.CFG", "DISKLORE.DB1", "DISKLORE.DX4"}) {
    // A new home for each name, since the file removed in the previous round would otherwise be
    // missing as well and could be reported first.
    SetUp();
    fs::remove(dir_ + "/" + name);
    EXPECT_EQ(Start(), 1) << name;
    EXPECT_EQ(Line(7), "      Critical File Error #2") << ScriptedBackend::Dump();
    EXPECT_EQ(Line(9), std::string("      Can not open or find file: ") + name);
    EXPECT_EQ(Line(11), "      Program Aborted...");
    EXPECT_EQ(ScriptedBackend::Attr(7, 7), 0x0E);
    TearDown();
  }
}

TEST_F(Startup, ShortConfigurationIsFatalAndSaidToBeDamaged) {
  // The file exists and opens, so this is told apart from a missing one: code 100 and the "too
  // short" wording instead of code 2.
  fs::resize_file(dir_ + "/DISKLORE.CFG", 2519);
  EXPECT_EQ(Start(), 1);
  EXPECT_EQ(Line(7), "      Critical File Error #100");
  EXPECT_EQ(Line(9), "      File damaged (too short): DISKLORE.CFG");
}

// The line naming the file says what is wrong with it.
TEST_F(Startup, FatalFileErrorNamesTheCause) {
  struct Case {
    uint16_t code;
    const char* line;
  } cases[] = {
      {2, "      Can not open or find file: DISKLORE.DB1"},
      {3, "      Can not open or find file: DISKLORE.DB1"},
      {150, "      Home is read-only, can not write file: DISKLORE.DB1"},
      {5, "      Access denied to file: DISKLORE.DB1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    IoStatus = c.code;
    int code = -1;
    try {
      RunWithFatalScreens([] { FatalFileError("DISKLORE.DB1"); });
    } catch (const ProgramEnded& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Line(7), "      Critical File Error #" + std::to_string(c.code));
    EXPECT_EQ(Line(9), c.line) << ScriptedBackend::Dump();
    EXPECT_EQ(ScriptedBackend::Attr(7, 9), 0x0E);
  }
}

// A FIFO in the place of a home file never stops the start: the file is refused as what it
// is, or, where the program can do without it, left alone.
TEST_F(Startup, AFifoInThePlaceOfAHomeFileIsRefusedWithoutWaiting) {
  struct Case {
    const char* name;
    int exit;  // -1: the main screen is reached
  } cases[] = {
      {"DISKLORE.CFG", 1},  {"DISKLORE.DB1", 1},  {"DISKLORE.DB2", 1}, {"DISKLORE.DX1", 1},
      {"DISKLORE.DX2", 1},  {"DISKLORE.DX3", 1},  {"DISKLORE.DX4", 1}, {"DISKLORE.JNL", 1},
      {"DISKLORE.NPD", -1}, {"DISKLORE.TAG", -1}, {"SLIST.DTA", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fs::remove(dir_ + "/" + c.name);
    ASSERT_EQ(mkfifo((dir_ + "/" + c.name).c_str(), 0644), 0);
    if (c.exit == -1) script_.Key(13);
    EXPECT_EQ(Start({"QUICK"}), c.exit) << ScriptedBackend::Dump();
    if (c.exit == 1) {
      EXPECT_EQ(Line(9), std::string("      Not a regular file: ") + c.name);
    }
    if (c.exit == -1) {
      // Nor does a save: it does not write through the FIFO or put a file in its place.
      script_.Key('y');
      script_.Key(13);
      script_.Key(13);
      testing_support::ExitCodeOf(SaveAndQuit);
      EXPECT_TRUE(fs::is_fifo(dir_ + "/" + c.name));
    }
    TearDown();
  }
}

// A home file that is a link out of the home is never followed: a file the program cannot
// do without is refused as such, and the Tag List and the NotePad start empty and are saved
// as files of their own in the link's place, the link's target untouched.
TEST_F(Startup, AHomeFileThatIsASymbolicLinkIsNotUsed) {
  struct Case {
    const char* name;
    int exit;  // -1: the main screen is reached
  } cases[] = {
      {"DISKLORE.DB1", 1},
      {"DISKLORE.CFG", 1},
      {"DISKLORE.TAG", -1},
      {"DISKLORE.NPD", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const std::string elsewhere = dir_ + ".elsewhere";
    fs::copy_file(dir_ + "/" + (fs::exists(dir_ + "/" + c.name) ? c.name : "DISKLORE.CFG"),
                  elsewhere, fs::copy_options::overwrite_existing);
    const std::string before = ReadWholeFile(elsewhere);
    fs::remove(dir_ + "/" + c.name);
    fs::create_symlink(elsewhere, dir_ + "/" + c.name);
    if (c.exit == -1) script_.Key(13);
    EXPECT_EQ(Start({"QUICK"}), c.exit) << ScriptedBackend::Dump();
    if (c.exit == 1) {
      EXPECT_EQ(Line(9), std::string("      ") + c.name + " is a symbolic link, not used");
    }
    if (c.exit == -1) {
      script_.Key('y');
      EXPECT_EQ(testing_support::ExitCodeOf(SaveAndQuit), 0) << ScriptedBackend::Dump();
      EXPECT_FALSE(fs::is_symlink(dir_ + "/" + c.name));
      EXPECT_TRUE(fs::is_regular_file(dir_ + "/" + c.name));
    }
    EXPECT_EQ(ReadWholeFile(elsewhere), before);
    fs::remove(elsewhere);
    TearDown();
  }
}

// The critical error is read alone: what the screen showed before is cleared away.
TEST_F(Startup, TheCriticalErrorReportClearsTheScreenFirst) {
  script_.Key(13);
  ASSERT_EQ(Start({"QUICK"}), -1);
  ASSERT_NE(ScriptedBackend::Row(2).find("NotePad"), std::string::npos);
  EXPECT_EQ(testing_support::ExitCodeOf([] { FatalAccessReport("Disk write error"); }), 1);
  const std::string screen = ScriptedBackend::Dump();
  EXPECT_EQ(screen.find("NotePad"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Disk-Lore!"), std::string::npos) << screen;
  EXPECT_NE(screen.find("     Critical error has occured!"), std::string::npos) << screen;
  EXPECT_NE(screen.find("     Disk write error"), std::string::npos) << screen;
}

// A header field of a record or index file that cannot be true is reported as damage of
// that file, not as an unknown reason.
TEST_F(Startup, DamagedHeaderFieldsNameTheFile) {
  struct Case {
    const char* file;
    // In these headers bytes 0 to 3 hold the first free entry, 4 to 7 the free count, and the
    // 16-bit record or page length starts at 12. One changed byte is thus enough to make a field
    // impossible, with the rest of the file intact.
    std::size_t offset;
    uint8_t byte;
  } cases[] = {
      {"DISKLORE.DB2", 12, 60},  // record length
      {"DISKLORE.DX1", 13, 9},   // page length
      {"DISKLORE.DB1", 4, 5},    // a free count without a free record
      {"DISKLORE.DX3", 0, 7},    // a first free page with a free count of 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SetUp();
    {
      // Opening for both reading and writing keeps the content, where writing alone would empty
      // the file. The inner block closes the stream, so the byte is in the file before Start reads
      // it.
      std::fstream f(dir_ + "/" + c.file, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(std::streamoff(c.offset));
      f.put(char(c.byte));
    }
    EXPECT_EQ(Start(), 1);
    EXPECT_NE(ScriptedBackend::Dump().find("Critical error has occured!"), std::string::npos);
    EXPECT_NE(ScriptedBackend::Dump().find(std::string("Catalogue file damaged: ") + c.file),
              std::string::npos)
        << ScriptedBackend::Dump();
    TearDown();
  }
}

// An index with a key that no entry has: the program starts and runs, and says that the
// catalogue may be damaged on the welcome screen, which it shows with help off too.
TEST_F(Startup, AnIndexKeyCountThatDiffersFromTheEntriesIsToldAndTheProgramGoesOn) {
  for (int helpLevel : {1, 0}) {
    SCOPED_TRACE(helpLevel);
    SetUp();
    {
      // A key "A" between the two markers of the empty DX3's one page.
      std::fstream f(dir_ + "/DISKLORE.DX3", std::ios::in | std::ios::out | std::ios::binary);
      constexpr std::streamoff page = 2719, item = 59;
      char root[4];
      f.seekg(8);
      f.read(root, 4);
      const std::streamoff at = std::streamoff(uint8_t(root[0])) * page;
      char high[item];
      f.seekg(at + 5 + item);
      f.read(high, item);
      f.seekp(at + 5 + 2 * item);
      f.write(high, item);
      const char key[item] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 'A'};
      f.seekp(at + 5 + item);
      f.write(key, item);
      f.seekp(at);
      f.put(3);
    }
    ConfigRecord cfg = DecodeConfigRecord(DefaultConfigImage());
    cfg.HelpLevel = uint8_t(helpLevel);
    std::ofstream(dir_ + "/DISKLORE.CFG", std::ios::binary | std::ios::trunc)
        << EncodeConfigRecord(cfg);
    // The start waits at the welcome screen for a key the script lacks.
    EXPECT_EQ(Start({"QUICK"}), -2);
    EXPECT_NE(ScriptedBackend::Row(12).find(CatalogueDoubtText), std::string::npos)
        << ScriptedBackend::Dump();
    script_.Key(13);
    EXPECT_EQ(Start({"QUICK"}), -1);
    TearDown();
  }
}

TEST_F(Startup, TooLittleMemoryIsTheFatalMemoryError) {
  SetMemoryBudget(150000);
  EXPECT_EQ(Start(), 1);
  EXPECT_EQ(Line(2), " Fatal Error : Insufficient Memory") << ScriptedBackend::Dump();
  EXPECT_EQ(Line(5), " Disk-Lore! requires 423 kb RAM");
  EXPECT_EQ(Line(9).substr(0, 33), " Memory Available when Aborted : ");
  // The figure depends on the run, so only its place is checked: 33 characters of label and 12
  // more up to the end of the line.
  EXPECT_EQ(Line(9).size(), 45u);
}

TEST_F(Startup, DebugTraceBeforeTheMenu) {
  // With no key typed the start-up stops at the pause that ends the memory report.
  ASSERT_EQ(Start({"DEBUG"}), -2);
  std::string screen;
  // Joining the rows with line ends lets one search cover several rows, which also proves their
  // order and that nothing stands between them.
  for (int r = 1; r <= 25; ++r) screen += Line(r) + "\n";
  EXPECT_NE(screen.find("C:\\  -----  C:\\\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Open Configuration\nConfiguration file loaded\nInit TAccess 68248\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find(" kb Max Available\n"), std::string::npos);
  EXPECT_NE(screen.find("Screen Memory Reqd : 4011 kb/screen\n\nMemory Start : "),
            std::string::npos);
  EXPECT_NE(screen.find("   consummed : "), std::string::npos);
  EXPECT_NE(screen.find("Press any key ..."), std::string::npos);
}

TEST_F(Startup, SaveAndQuitAnsweredNoLeavesTheScreenAsItWas) {
  script_.Key(13);
  ASSERT_EQ(Start({"QUICK"}), -1);
  auto before = VideoMemory;
  auto depth = WindowStackDepth();
  script_.Key(27);
  SaveAndQuit();
  EXPECT_TRUE(VideoMemory == before);
  EXPECT_EQ(WindowStackDepth(), depth);
  EXPECT_FALSE(Program.QuitBusy);
}

TEST_F(Startup, SaveAndQuitSavesEverythingAndEndsWithZero) {
  script_.Key(13);
  ASSERT_EQ(Start({"QUICK"}), -1);
  Editors.NotePad.Lines[0] = FitLine("remember the blue box");
  script_.Key('y');
  int code = testing_support::ExitCodeOf(SaveAndQuit);
  EXPECT_EQ(code, 0);
  std::string npd;
  ASSERT_EQ(DosReadWholeFile("C:\\DISKLORE.NPD", npd), 0);
  EXPECT_NE(npd.find("remember the blue box"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ + "/DISKLORE.CFG"));
  EXPECT_EQ(fs::file_size(dir_ + "/DISKLORE.TAG"), 1100u);
}

// Leaving out the NotePad must drop only its own file from the save; the configuration is still
// written.
TEST_F(Startup, WithoutTheNotePadNoNotePadFileIsWritten) {
  script_.Key(13);
  ASSERT_EQ(Start({"-NPD", "QUICK"}), -1);
  script_.Key('y');
  EXPECT_THROW(SaveAndQuit(), ProgramEnded);
  EXPECT_FALSE(fs::exists(dir_ + "/DISKLORE.NPD"));
  EXPECT_TRUE(fs::exists(dir_ + "/DISKLORE.CFG"));
}

TEST_F(Startup, SaveAndContinueWritesTheSettingsAndReturns) {
  script_.Key(13);
  ASSERT_EQ(Start({"QUICK"}), -1);
  fs::remove(dir_ + "/DISKLORE.CFG");
  script_.Key('y');
  SaveAndContinue();
  EXPECT_TRUE(fs::exists(dir_ + "/DISKLORE.CFG"));
  EXPECT_FALSE(Program.SaveBusy);
}

TEST_F(Startup, UnfinishedSaveFilesOfTheHomeAreRemoved) {
  auto make = [&](const std::string& name) { std::ofstream(dir_ + "/" + name) << "half"; };
  make(".disklore-123-1.tmp");
  make(".disklore-9-77.tmp");
  // Not the pattern, not a plain file, or not in the home: kept.
  const std::vector<std::string> kept = {".disklore-1.tmp.keep", "disklore-5-1.tmp",
                                         ".disklore-.tm", "NOTES.TMP"};
  // Each of these names misses the pattern in some way: text after .tmp, no leading dot, an ending
  // cut to .tm, or another name altogether.
  for (const auto& name : kept) make(name);
  // Fits the name pattern but is a directory, so it must stay.
  fs::create_directory(dir_ + "/.disklore-dir.tmp");
  fs::create_directory(dir_ + "/SUB");
  std::ofstream(dir_ + "/SUB/.disklore-1-1.tmp") << "x";
  script_.Key(13);
  ASSERT_EQ(Start({"QUICK"}), -1);
  EXPECT_FALSE(fs::exists(dir_ + "/.disklore-123-1.tmp"));
  EXPECT_FALSE(fs::exists(dir_ + "/.disklore-9-77.tmp"));
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir_ + "/" + name)) << name;
  EXPECT_TRUE(fs::is_directory(dir_ + "/.disklore-dir.tmp"));
  EXPECT_TRUE(fs::exists(dir_ + "/SUB/.disklore-1-1.tmp"));
}

// A second run in the same process starts from where the first did: the reset takes back
// all that a start-up and a session put into the data layer (the switches, the settings
// read, the buffers booked and the NotePad read, the Search List booked and filled, a tag,
// the fatal screens' hooks).
TEST_F(Startup, TheResetLeavesNothingOfARunInTheDataLayer) {
  const std::string unreadConfig = EncodeConfigRecord(ConfigRecord{});
  std::ofstream(dir_ + "/DISKLORE.NPD") << "a note\r\n";
  script_.Key(13);
  ASSERT_EQ(Start({"QUICK", "MONO", "MEMORY", "NO-PRT-CHK"}), -1) << ScriptedBackend::Dump();
  Slist.SearchListOn = true;
  ASSERT_TRUE(SearchListAppend(1, "ONE"));
  TagList[1] = TagEntry{1, PadTo("ONE.EXE  One", TagNameWidth)};
  ASSERT_FALSE(Program == RunState{});
  ASSERT_FALSE(Editors == EditorBuffersState{});
  ASSERT_FALSE(Slist == SearchListState{});
  ASSERT_FALSE(FatalHooks == FatalScreenHooks{});
  ASSERT_NE(EncodeConfigRecord(Config), unreadConfig);

  ResetScreenState();
  EXPECT_TRUE(Program == RunState{});
  EXPECT_TRUE(Editors == EditorBuffersState{});
  EXPECT_TRUE(Slist == SearchListState{});
  EXPECT_TRUE(FatalHooks == FatalScreenHooks{});
  EXPECT_EQ(EncodeConfigRecord(Config), unreadConfig);
  for (const TagEntry& tag : TagList) {
    EXPECT_EQ(tag.RecordNumber, 0);
    EXPECT_EQ(tag.Name, "");
  }
}

TEST_F(Startup, TheResetLeavesNothingOfARunInTheScreenLayer) {
  script_.Key(13);
  ASSERT_EQ(Start({"QUICK"}), -1) << ScriptedBackend::Dump();
  ASSERT_FALSE(HotKeys == HotKeyTable{}) << "the start-up registers the hot keys";
  // What a run may leave behind when it ends inside a command.
  CurrentList.ListKind = ListSearchList;
  HotKeys.TagListBusy = HotKeys.EditorBusy = HotKeys.CommandListBusy = true;
  KeyReader.ContinueFlag = false;
  PostHelpNotice("Export done");
  CursorShow();

  ResetScreenState();
  EXPECT_TRUE(HotKeys == HotKeyTable{});
  EXPECT_TRUE(KeyReader == KeyReaderState{});
  EXPECT_TRUE(Mouse == MouseState{});
  EXPECT_TRUE(ScreenOutput == ScreenOutputState{});
  EXPECT_EQ(CurrentList.ListKind, ListFileNames);
  for (const ListWalk& walk : CurrentList.Walks) EXPECT_EQ(walk.At.depth, 0);
  // The next run's HelpLine shows its own text, not the notice of the run before.
  Config.HelpLevel = 1;
  ShowHelp("Fresh hint");
  EXPECT_NE(Line(24).find("Fresh hint"), std::string::npos) << Line(24);
  EXPECT_EQ(Line(24).find("Export done"), std::string::npos) << Line(24);
}

TEST_F(Startup, TheCatalogueLockIsHeldForTheRunAndGivenBackByTheReset) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  const std::string db1 = dir_ + "/" + std::string(CatalogueFiles[Db1File].Name);
  EXPECT_TRUE(LockCatalogue());
  EXPECT_TRUE(LockCatalogue()) << "the run already holds it";
  EXPECT_EQ(TakeHostLock(db1), -1) << "another run is refused";

  ResetShellRun();
  EXPECT_EQ(ShellRun.CatalogueLock, -1);
  const int other = TakeHostLock(db1);
  ASSERT_GE(other, 0);
  EXPECT_FALSE(LockCatalogue());
  EXPECT_EQ(ShellRun.CatalogueLock, -1) << "nothing kept of the refused attempt";
  ReleaseHostLock(other);
  EXPECT_TRUE(LockCatalogue());
  fs::current_path(before);
}

}  // namespace
}  // namespace disklore

// The two saves and the journal: Save & Continue brings the catalogue files up to date and
// empties the journal, Save & Quit leaves no journal behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../support/feature_state.h"
#include "../support/shell_start.h"
#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/scripted_backend.h"
#include "screen/screen_state.h"
#include "shell/command_line.h"
#include "shell/shutdown.h"
#include "shell/startup.h"
#include "store/catalogue_init.h"
#include "store/journal.h"
#include "store/package_store.h"

namespace disklore {
namespace {

namespace fs = std::filesystem;

// Starts the program in a scratch home, adds entries and watches two files on disk: the journal,
// by its number of frames, and DISKLORE.DB1, by its size. An added entry shows up as one more
// frame until a save takes the frames away.
class JournalSaves : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetFeatureState();
    char tmpl[] = "/tmp/disklore-saves-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::string message;
    ASSERT_TRUE(testing_support::PrepareStartupHome(dir_, message)) << message;
    script_.Key(13);
    ReadCommandLine({"QUICK"});
    RunStartup();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Parses the file afresh on each call. A missing file reads as an empty string, just like an
  // emptied journal, so the removal is checked with exists() instead.
  int Frames() const {
    std::ifstream in(dir_ + "/DISKLORE.JNL", std::ios::binary);
    std::string journal((std::istreambuf_iterator<char>(in)), {});
    std::vector<JournalImage> images;
    return ParseJournal(journal, images);
  }
  // Entries share one file name and differ only in package name.
  void AddOne(const std::string& name) {
    PackageRecord r = BlankNewEntryRecord();
    r.PackageName = name;
    r.FileName = "PROG.EXE";
    AddEntry(r, Editors.Description, Editors.Hardware);
  }

  ScriptedBackend script_;
  std::string dir_;
};

TEST_F(JournalSaves, SaveAndContinueCheckpointsAndSaveAndQuitRemovesTheJournal) {
  AddOne("Editor");
  AddOne("Painter");
  EXPECT_EQ(Frames(), 2);
  // Taken after both entries were added, so their records are already counted in it.
  const auto db1Size = fs::file_size(dir_ + "/DISKLORE.DB1");
  script_.Key('y');
  SaveAndContinue();
  EXPECT_EQ(Frames(), 0);
  EXPECT_EQ(fs::file_size(dir_ + "/DISKLORE.DB1"), db1Size);
  AddOne("Speller");
  // One, not three: the save dropped the first two frames, while EntryCount still sees all the
  // entries.
  EXPECT_EQ(Frames(), 1);
  EXPECT_EQ(EntryCount(), 3);
  script_.Key('y');
  int code = testing_support::ExitCodeOf(SaveAndQuit);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(fs::exists(dir_ + "/DISKLORE.JNL"));
  // Only Speller came after the size was taken, hence exactly one record more.
  EXPECT_EQ(fs::file_size(dir_ + "/DISKLORE.DB1"), db1Size + PackageRecordSize);
}

}  // namespace
}  // namespace disklore

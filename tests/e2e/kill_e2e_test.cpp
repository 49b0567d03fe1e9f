// The real program killed with SIGKILL in the middle of a Bulk Load and of a Save & Quit (which
// writes the settings, the Tag List and the NotePad and closes the catalogue): after
// a restart the catalogue must check clean with disklore-check and all three lists must walk
// to the same count, the catalogue's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../support/catalogue_home.h"
#include "../support/list_walk.h"
#include "platform/scripted_backend.h"
#include "store/package_store.h"
#include "tmux_session.h"

namespace disklore::e2e {
namespace {

namespace fs = std::filesystem;

// A change is atomic only once every change goes through the redo journal (DISKLORE.JNL).
// Until it has landed a kill may leave a damaged catalogue, and these tests then skip with
// the check's report instead of failing; set to true when the journal is there.
constexpr bool JournalLanded = true;

constexpr int LoadFiles = 240;

std::string MakeDiskette() {
  std::string disk = MakeTempDir();
  for (int d = 0; d < 4; ++d) {
    std::string dir = disk + "/DIR" + std::to_string(d);
    fs::create_directory(dir);
    for (int i = 0; i < LoadFiles / 4; ++i)
      std::ofstream(dir + "/F" + std::to_string(d) + "_" + std::to_string(i) + ".TXT") << "x";
  }
  return disk;
}

void ToMainMenu(TmuxSession& t) {
  ASSERT_TRUE(t.WaitFor("Welcome to Disk-Lore!")) << t.Screen();
  t.SendKeys("Enter");
  ASSERT_TRUE(t.WaitFor("UnTag All")) << t.Screen();
  t.SendKeys("Escape");
  ASSERT_TRUE(t.WaitGone("UnTag All")) << t.Screen();
}

void StartLoad(TmuxSession& t, const std::string& label) {
  t.SendKeys("b");
  ASSERT_TRUE(t.WaitFor("Automatic Mode")) << t.Screen();
  t.SendKeys("a");
  ASSERT_TRUE(t.WaitFor("Label Name:")) << t.Screen();
  t.SendText(label);
  t.SendKeys("Enter");
}

// Kills the program itself (not a shell around it) and waits until it has ended, so that
// the restart meets the catalogue as the kill left it and not a lock still held.
void KillProgram(const std::string& pid) {
  ASSERT_FALSE(pid.empty());
  const int p = std::stoi(pid);
  ::kill(pid_t(p), SIGKILL);
  for (int i = 0; i < 200 && !ProcessGone(p); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(ProcessGone(p)) << "process " << pid << " did not end after SIGKILL";
}

// Starts the program on the catalogue again (which applies and removes what a killed run left)
// and quits it with Save & Quit.
void Restart(const std::string& home, const std::string& disk) {
  TmuxSession t(home, BinaryDir() + "/disklore quick", {"DISKLORE_DRIVE_A=" + disk});
  ToMainMenu(t);
  t.SendKeys("F4");
  ASSERT_TRUE(t.WaitFor("Do you want to quit ?")) << t.Screen();
  t.SendKeys("Y");
  ASSERT_EQ(t.WaitExit(), 0) << t.Screen();
}

struct Outcome {
  int checkStatus = -1;
  std::string report;
  int32_t entries = 0;
  std::vector<int32_t> walked;  // entries met walking lists 1, 2, 3
};

Outcome Inspect(const std::string& home) {
  Outcome out;
  out.checkStatus = RunCommand(BinaryDir() + "/disklore-check '" + home + "' 2>&1", &out.report);
  if (out.checkStatus != 0) return out;
  ScriptedBackend backend;
  testing_support::UseCatalogueHome(home);
  testing_support::OpenCatalogueLayers();
  out.entries = EntryCount();
  for (uint8_t kind : {1, 2, 3})
    out.walked.push_back(
        int32_t(testing_support::WalkedNumbers(kind, std::size_t(out.entries) + 1).size()));
  CloseDatabase();
  return out;
}

// Sound: clean, and every list as long as the catalogue says. A damaged catalogue without the
// journal is what this branch still gives: skipped, with the report.
void ExpectSound(const Outcome& o, const std::string& when) {
  if (o.checkStatus == 1 && !JournalLanded)
    GTEST_SKIP() << "SIGKILL " << when
                 << " left a damaged catalogue: changes are not atomic until the redo journal "
                    "(DISKLORE.JNL) lands.\n"
                 << o.report;
  ASSERT_EQ(o.checkStatus, 0) << when << "\n" << o.report;
  EXPECT_EQ(o.walked, std::vector<int32_t>(3, o.entries)) << when;
}

TEST(E2EKill, BulkLoadKilledAtRandomMomentsLeavesASoundCatalogue) {
  std::string home = NewCatalogueHome();
  std::string disk = MakeDiskette();
  ASSERT_FALSE(home.empty());
  // One whole load first: how long a load takes on this machine.
  double loadMs = 0;
  {
    TmuxSession t(home, BinaryDir() + "/disklore quick", {"DISKLORE_DRIVE_A=" + disk});
    ToMainMenu(t);
    auto start = std::chrono::steady_clock::now();
    StartLoad(t, "WHOLE");
    ASSERT_TRUE(t.WaitFor(" loaded", 60)) << t.Screen();
    loadMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // While the program holds the catalogue the check refuses and leaves it alone.
    std::string busy;
    EXPECT_EQ(RunCommand(BinaryDir() + "/disklore-check '" + home + "' 2>&1", &busy), 2) << busy;
    EXPECT_NE(busy.find("in use by a running Disk-Lore!"), std::string::npos) << busy;
    t.SendKeys("F4");
    ASSERT_TRUE(t.WaitFor("Do you want to quit ?")) << t.Screen();
    t.SendKeys("Y");
    ASSERT_EQ(t.WaitExit(), 0);
  }
  Outcome first = Inspect(home);
  ASSERT_EQ(first.checkStatus, 0) << first.report;
  ASSERT_EQ(first.entries, LoadFiles);

  std::mt19937 rng(1515);
  std::uniform_real_distribution<double> moment(0.0, loadMs);
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int delayMs = int(moment(rng));
    {
      TmuxSession t(home, BinaryDir() + "/disklore quick", {"DISKLORE_DRIVE_A=" + disk});
      ToMainMenu(t);
      std::string pid = t.ProgramPid();
      StartLoad(t, "KILL" + std::to_string(round));
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      KillProgram(pid);
    }
    Restart(home, disk);
    Outcome o = Inspect(home);
    ExpectSound(o, "in a Bulk Load after " + std::to_string(delayMs) + " ms");
    if (HasFatalFailure() || IsSkipped()) break;
    EXPECT_GE(o.entries, LoadFiles);
  }
  fs::remove_all(home);
  fs::remove_all(disk);
}

// Told to stop (SIGTERM, SIGHUP) while a Bulk Load runs, the program ends the load,
// saves at its next wait for a key as Save & Quit does and ends with 0: the catalogue checks
// clean with the entries that were added, and the NotePad is written.
TEST(E2EKill, AStopSignalInABulkLoadSavesAndLeavesASoundCatalogue) {
  std::string home = NewCatalogueHome();
  std::string disk = MakeDiskette();
  ASSERT_FALSE(home.empty());
  int32_t before = 0;
  for (const char* signal : {"TERM", "HUP"}) {
    SCOPED_TRACE(signal);
    fs::remove(home + "/DISKLORE.NPD");
    {
      TmuxSession t(home, BinaryDir() + "/disklore quick", {"DISKLORE_DRIVE_A=" + disk});
      ToMainMenu(t);
      std::string pid = t.ProgramPid();
      ASSERT_FALSE(pid.empty());
      // At once after the label's Enter: in the scan, in the load or just after it.
      StartLoad(t, std::string("STOP") + signal);
      RunCommand("kill -" + std::string(signal) + " " + pid);
      ASSERT_EQ(t.WaitExit(), 0) << t.Screen();
    }
    EXPECT_TRUE(fs::exists(home + "/DISKLORE.NPD"));
    Outcome o = Inspect(home);
    ExpectSound(o, std::string("after SIG") + signal + " in a Bulk Load");
    if (HasFatalFailure()) break;
    EXPECT_GE(o.entries, before);
    EXPECT_LE(o.entries, before + LoadFiles);
    before = o.entries;
  }
  fs::remove_all(home);
  fs::remove_all(disk);
}

TEST(E2EKill, SaveAndQuitKilledWhileItWritesLeavesWholeFiles) {
  std::string home = NewCatalogueHome();
  std::string disk = MakeDiskette();
  ASSERT_FALSE(home.empty());
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> moment(0, 40);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int delayMs = moment(rng);
    {
      TmuxSession t(home, BinaryDir() + "/disklore quick", {"DISKLORE_DRIVE_A=" + disk});
      ToMainMenu(t);
      std::string pid = t.ProgramPid();
      if (round == 1) {
        // Entries for the save to close the catalogue over.
        StartLoad(t, "SAVED");
        ASSERT_TRUE(t.WaitFor(" loaded", 60)) << t.Screen();
      }
      t.SendKeys("F4");
      ASSERT_TRUE(t.WaitFor("Do you want to quit ?")) << t.Screen();
      t.SendKeys("Y");
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      KillProgram(pid);
    }
    Restart(home, disk);
    // The restart removed what the killed save left; every file is whole.
    for (const auto& e : fs::directory_iterator(home))
      EXPECT_NE(e.path().filename().string().rfind(".disklore-", 0), 0u) << e.path();
    EXPECT_EQ(fs::file_size(home + "/DISKLORE.CFG"), 2520u);
    EXPECT_EQ(fs::file_size(home + "/DISKLORE.TAG"), 1100u);
    Outcome o = Inspect(home);
    ExpectSound(o, "in a Save & Quit after " + std::to_string(delayMs) + " ms");
    if (HasFatalFailure() || IsSkipped()) break;
  }
  fs::remove_all(home);
  fs::remove_all(disk);
}

}  // namespace
}  // namespace disklore::e2e

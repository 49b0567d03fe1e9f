// The catalogue over a file layer that loses power or fails: one workload of adds, removes
// and alters (page splits, merges and root changes among them, checkpoints in between) is
// run again and again, stopped at every write by a power loss and at every read, write and
// sync by an I/O error or a full disk. After each stop the catalogue is opened again as at
// start-up and must be, in every key, record, text and header field, the state before or
// after the change that was in flight, with sound trees and free chains.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "../support/fault_file_layer.h"
#include "package_store_fixture.h"
#include "store/journal.h"

namespace disklore {
namespace {

using testing::ReadTree;
using testing_support::FaultFileLayer;
using testing_support::LossMode;
using testing_support::PowerLost;

constexpr int BaseEntries = 44;  // with the two markers: the lists' root leaves are full

std::string Hex(std::string_view s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

class JournalCrashTest : public testing::CatalogueTest {
 protected:
  struct Step {
    std::string what;
    std::function<void()> run;
  };

  void SetUp() override {
    CatalogueTest::SetUp();
    // Durability is the layers' model, never the host disk's: no test here waits for a sync.
    SetFileLayer(&quiet_);
    // Checkpoints every few changes and a journal that grows often, so both happen inside
    // the workload.
    StoreWide.JournalSettings.checkpointBytes = 40 << 10;
    StoreWide.JournalSettings.growthBytes = 16 << 10;
    Open();
    for (int i = 0; i < BaseEntries; ++i) AddNumbered(i);
    // Tagged: an entry the workload alters, one it removes (its record is used again by a
    // later add), one whose label it renames, and one it leaves alone.
    ClearTagList();
    for (int32_t r : {10, 3, 30, 40}) TagList[std::size_t(TagSlotOf(0))] = {r, EntryTagText(r)};
    CloseDatabase();
    base_ = SaveHome();
    MakeSteps();
  }
  void TearDown() override {
    StoreWide.JournalSettings = JournalTuning{};
    SetFileLayer(nullptr);  // the host's again
    CatalogueTest::TearDown();
  }

  // Entry i: names spread over the alphabet so that every list's tree fills on both sides.
  PackageRecord Numbered(int i, const std::string& category = "") {
    int k = (i * 37) % 101;
    std::string name = std::string(1, char('A' + k % 26)) + char('a' + (k / 26) % 26) + "prog " +
                       std::to_string(i);
    std::string file = std::string(1, char('Z' - k % 26)) + "F" + std::to_string(i) + ".ZIP";
    std::string label = "DISK " + std::to_string((i * 13) % 17);
    PackageRecord r = FormEntry(name, file, label, {category.empty() ? "util" : category});
    r.Stamp = 0x1A000000 + i * 977;
    return r;
  }
  int32_t AddNumbered(int i, const std::string& category = "") {
    std::vector<std::string> description;
    for (int k = 0; k <= i % 4; ++k)
      description.push_back("Line " + std::to_string(k) + " of entry " + std::to_string(i) +
                            std::string(std::size_t(10 + i % 50), 'x'));
    return Add(Numbered(i, category), description, {i % 3 ? "VGA" : ""});
  }

  void MakeSteps() {
    steps_.clear();
    steps_.push_back({"open", [this] { Open(); }});
    // The first add splits the lists' full root leaves: a new root.
    for (int i = BaseEntries; i < BaseEntries + 2; ++i)
      steps_.push_back({"add " + std::to_string(i), [this, i] { AddNumbered(i); }});
    // An alter of a tagged entry: removed and added again, changed, as one change, the tag
    // following it as the entry form moves it.
    steps_.push_back({"alter", [this] {
                        BeginChangeGroup();
                        RemoveEntry(10);
                        const int32_t now = AddNumbered(200, "games");
                        MoveTag(10, now);
                        EndChangeGroup();
                      }});
    // Leaves at the minimum: a remove merges them and the emptied root goes. Entry 3 is
    // tagged: the tag goes first, as the record screen's Remove does it.
    for (int32_t r : {3, 5, 7})
      steps_.push_back({"remove " + std::to_string(r), [r] {
                          if (IsTagged(r)) DropTagSlot(TagSlotOf(r));
                          RemoveEntry(r);
                        }});
    // A label renamed as the label tool does it: the entry altered under the new label, its
    // tag moved with it in the same change.
    steps_.push_back({"rename label", [this] {
                        PackageRecord record;
                        ReadEntry(record, 30, true, Editors.Description, Editors.Hardware);
                        record.LabelName = PadTo("RENAMED", LabelNameWidth);
                        AlterEntry(30, record, Editors.Description, Editors.Hardware, MoveTag);
                      }});
    steps_.push_back({"category change", [this] {
                        BeginChangeGroup();
                        RemoveEntry(20);
                        AddNumbered(20, "office");
                        EndChangeGroup();
                      }});
    steps_.push_back({"save and continue", [] { CheckpointJournal(); }});
    steps_.push_back({"add after checkpoint", [this] { AddNumbered(300); }});
    steps_.push_back({"close", [] { CloseDatabase(); }});
  }

  static void MoveTag(int32_t from, int32_t to) {
    if (const int slot = TagSlotOf(from); slot != 0)
      TagList[std::size_t(slot)] = {to, EntryTagText(to)};
  }

  std::map<std::string, Bytes> SaveHome() const {
    std::map<std::string, Bytes> files;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      files[e.path().filename().string()] = ReadHost(e.path().filename().string());
    return files;
  }
  // Files are written over in place, which costs the host file system less than new ones.
  void RestoreHome(const std::map<std::string, Bytes>& files) const {
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (!files.count(e.path().filename().string())) std::filesystem::remove(e.path());
    for (const auto& [name, bytes] : files) {
      int h = -1;
      ASSERT_EQ(HostFiles().Open(HostPath(name), FileOpenMode::ReadWrite, h), DosOk) << name;
      std::size_t done = 0;
      HostFiles().WriteAt(h, 0, bytes.data(), bytes.size(), done);
      HostFiles().Truncate(h, int64_t(bytes.size()));
      HostFiles().Close(h);
    }
  }

  // Everything a user could see of the catalogue, and the rules of its files, as text.
  std::string Capture() {
    std::string out;
    const std::pair<const char*, IndexFile*> indexes[] = {{"DX1", &Catalogue().CategoryIndex},
                                                          {"DX2", &Catalogue().PackageIndex},
                                                          {"DX3", &Catalogue().FileIndex},
                                                          {"DX4", &Catalogue().LabelIndex}};
    for (auto [name, index] : indexes) {
      testing::TreeShape shape = ReadTree(*index);
      for (const std::string& fault : shape.faults)
        out += std::string("FAULT ") + name + fault + "\n";
      out += std::string(name) + " root " + std::to_string(index->root) + ":";
      for (const auto& [key, ref] : Keys(*index)) out += " " + Hex(key) + "/" + std::to_string(ref);
      out += "\n";
    }
    const std::pair<const char*, DataFile*> files[] = {
        {"DB1", &Catalogue().PackageFile},        {"DB2", &Catalogue().TextFile},
        {"DX1", &Catalogue().CategoryIndex.data}, {"DX2", &Catalogue().PackageIndex.data},
        {"DX3", &Catalogue().FileIndex.data},     {"DX4", &Catalogue().LabelIndex.data}};
    for (auto [name, file] : files) {
      out += std::string(name) + " free " + std::to_string(file->FirstFree) + "/" +
             std::to_string(file->FreeCount) + " records " + std::to_string(RecordCount(*file)) +
             "\n";
      // The free chain: within the file, no loop, as long as the count says.
      std::set<int32_t> seen;
      Bytes record(file->RecordLength);
      for (int32_t n = file->FirstFree; n != -1;) {
        if (n < 1 || n >= RecordCount(*file) || !seen.insert(n).second) {
          out += std::string("FAULT ") + name + " free chain at " + std::to_string(n) + "\n";
          break;
        }
        ReadRecord(*file, n, record.data());
        n = GetI32(record.data(), 0);
      }
      if (int32_t(seen.size()) != file->FreeCount)
        out += std::string("FAULT ") + name + " free chain holds " + std::to_string(seen.size()) +
               "\n";
    }
    out += "count " + std::to_string(EntryCount()) + "\n";
    out += "tags";
    for (int i = 1; i <= TagListSize; ++i)
      out += " " + std::to_string(TagList[std::size_t(i)].RecordNumber) + ":" +
             TrimRight(TagList[std::size_t(i)].Name);
    out += "\n";
    for (const auto& [key, ref] : Keys(Catalogue().FileIndex)) {
      if (key == LowMarker || key == HighMarker) continue;
      PackageRecord record;
      ReadEntry(record, ref, true, Editors.Description, Editors.Hardware);
      Bytes bytes(PackageRecordSize);
      EncodePackageRecord(record, bytes.data());
      out += std::to_string(ref) + " " + Hex(std::string(bytes.begin(), bytes.end()));
      for (const auto& line : TextOf(Editors.Description)) out += " d:" + line;
      for (const auto& line : TextOf(Editors.Hardware)) out += " h:" + line;
      out += "\n";
    }
    return out;
  }

  // The reference run: the state before each step (and after the last).
  std::vector<std::string> ReferenceStates() {
    RestoreHome(base_);
    std::vector<std::string> states;
    Open();
    states.push_back(Capture());      // before the open
    states.push_back(states.back());  // after it
    CloseDatabase();
    Open();
    for (std::size_t i = 1; i < steps_.size(); ++i) {
      steps_[i].run();
      if (i + 1 < steps_.size()) states.push_back(Capture());
    }
    states.push_back(states.back());  // the close changes nothing that can be seen
    return states;
  }

  // Runs the workload from the base home over the layer; the index of the step it stopped
  // in. Throws what the layer or the program's ending throws.
  void RunWorkload(FaultFileLayer& layer, std::size_t& inFlight) {
    RestoreHome(base_);
    SetFileLayer(&layer);
    for (inFlight = 0; inFlight < steps_.size(); ++inFlight) steps_[inFlight].run();
  }

  // The workload over a layer that fails an operation (the screen cleared first, so that the
  // error screen is the run's own): the exit status the program ended with, or -1 when it ran
  // to its end.
  int RunWorkloadEnding(FaultFileLayer& layer, std::size_t& inFlight) {
    ConsoleClrScr();
    try {
      RunWithFatalScreens([&] { RunWorkload(layer, inFlight); });
    } catch (const ProgramEnded& e) {
      return e.code;
    }
    return -1;
  }

  // The start-up after a stop: what the catalogue is then, and the end of its run.
  std::string Restart() {
    // A run that ended leaves its handles open; a power loss took them already.
    for (DataFile* f : {&Catalogue().PackageFile, &Catalogue().TextFile,
                        &Catalogue().CategoryIndex.data, &Catalogue().PackageIndex.data,
                        &Catalogue().FileIndex.data, &Catalogue().LabelIndex.data})
      f->file.fd = -1;
    Open();
    std::string state = Capture();
    CloseDatabase();
    EXPECT_FALSE(std::filesystem::exists(HostPath("DISKLORE.JNL")));
    return state;
  }

  void ExpectBeforeOrAfter(const std::vector<std::string>& states, std::size_t inFlight,
                           const std::string& state, const std::string& what) {
    ASSERT_LT(inFlight + 1, states.size());
    bool before = state == states[inFlight];
    bool after = state == states[inFlight + 1];
    EXPECT_TRUE(before || after) << what << " in step " << steps_[inFlight].what << "\nfound:\n"
                                 << state << "\nbefore:\n"
                                 << states[inFlight];
  }

  void PowerLossAtEveryWrite();

  FaultFileLayer quiet_;  // counts, fails nothing
  std::map<std::string, Bytes> base_;
  std::vector<Step> steps_;
};

TEST_F(JournalCrashTest, TheWorkloadSplitsMergesAndChangesRoots) {
  std::vector<std::string> states = ReferenceStates();
  // The roots of the three lists change in the adds (a split) and again in the removes (a
  // merge that empties the root).
  int rootChanges = 0;
  for (std::size_t i = 1; i < states.size(); ++i) {
    auto root = [](const std::string& s) { return s.substr(s.find("DX3 root"), 12); };
    rootChanges += root(states[i]) != root(states[i - 1]);
  }
  EXPECT_GE(rootChanges, 2);
  EXPECT_NE(states.front(), states.back());
  EXPECT_GT(Catalogue().JournalStats.checkpoints, 0);
}

TEST_F(JournalCrashTest, PowerLossAtEveryWriteLeavesTheStateBeforeOrAfterTheChange) {
  // The journal's space written as zeros, and taken without writing.
  for (bool zeroFill : {true, false}) {
    SCOPED_TRACE(zeroFill ? "zeros written" : "space taken");
    StoreWide.JournalSettings.zeroFill = zeroFill;
    PowerLossAtEveryWrite();
    if (HasFailure()) return;
  }
}

void JournalCrashTest::PowerLossAtEveryWrite() {
  std::vector<std::string> states = ReferenceStates();
  std::mt19937 rng(15);
  long k = 1;
  for (bool done = false; !done; ++k) {
    // The unsynced writes dropped, kept or scrambled, by turns.
    const LossMode modes[] = {k % 3 == 0   ? LossMode::DropUnsynced
                              : k % 3 == 1 ? LossMode::KeepUnsynced
                                           : LossMode::Scramble};
    for (LossMode mode : modes) {
      FaultFileLayer layer;
      layer.LosePowerAtWrite(k, int64_t(rng() % 8));
      std::size_t inFlight = 0;
      try {
        RunWorkload(layer, inFlight);
        done = true;  // k is beyond the workload's last write
      } catch (const PowerLost&) {
        layer.LosePower(mode, rng);
      }
      SetFileLayer(&quiet_);
      if (done) break;
      ExpectBeforeOrAfter(
          states, inFlight, Restart(),
          "power lost at write " + std::to_string(k) + " (mode " + std::to_string(int(mode)) + ")");
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(k, 100);  // the workload has that many writes to stop at
}

TEST_F(JournalCrashTest, AnIoErrorAtEveryReadWriteAndSyncEndsCleanly) {
  std::vector<std::string> states = ReferenceStates();
  // Each operation of its kind fails in turn, as EIO and as ENOSPC by turns.
  struct Case {
    FaultFileLayer::Op op;
    const char* what;
  } cases[] = {
      {FaultFileLayer::Op::Read, "read"},
      {FaultFileLayer::Op::Write, "write"},
      {FaultFileLayer::Op::Sync, "sync"},
  };
  struct Code {
    uint16_t code;
    const char* message;
  };
  const Code eio{DosAccessDenied, "File access denied"}, enospc{DosDiskFull, "Disk write error"};
  for (const Case& c : cases) {
    long n = 1;
    for (bool done = false; !done; ++n) {
      FaultFileLayer layer;
      layer.failOnly = {"DISKLORE.DB1", "DISKLORE.DB2", "DISKLORE.DX1", "DISKLORE.DX2",
                        "DISKLORE.DX3", "DISKLORE.DX4", "DISKLORE.JNL"};
      // A read never meets a full disk.
      const Code& code = c.op != FaultFileLayer::Op::Read && n % 2 == 0 ? enospc : eio;
      layer.FailAt(c.op, n, code.code);
      std::size_t inFlight = 0;
      const int ended = RunWorkloadEnding(layer, inFlight);
      SetFileLayer(&quiet_);
      std::string what = std::string(c.what) + " number " + std::to_string(n) + " failing with " +
                         std::to_string(code.code);
      if (ended == -1) {
        // The failure missed the catalogue's changes (a journal header at start-up is written
        // again by the first change) or came after the workload: all of it is there.
        EXPECT_EQ(Restart(), states.back()) << what;
        done = !layer.Failed();
        if (HasFailure()) return;
        continue;
      }
      // A failure is never taken for success: the run ends on the error screen.
      ASSERT_TRUE(layer.Failed()) << what;
      ASSERT_EQ(ended, 1) << what;
      EXPECT_TRUE(ScreenHasLine("     Critical error has occured!")) << what;
      EXPECT_TRUE(ScreenHasLine("     " + std::string(code.message))) << what;
      ExpectBeforeOrAfter(states, inFlight, Restart(), what);
      if (HasFailure()) return;
    }
    EXPECT_GT(n, 5);
  }
}

TEST_F(JournalCrashTest, AFullDiskFailsTheChangeWithTheCatalogueAsBefore) {
  std::vector<std::string> states = ReferenceStates();
  long n = 1;
  int failures = 0;
  for (bool done = false; !done; ++n) {
    FaultFileLayer layer;
    layer.FillDiskAt(n);
    std::size_t inFlight = 0;
    const int ended = RunWorkloadEnding(layer, inFlight);
    std::string what = "disk full from write " + std::to_string(n);
    if (ended == -1) {
      // Only the Tag List's save met the full disk (its old file stays), or nothing did.
      SetFileLayer(&quiet_);
      EXPECT_EQ(Restart(), states.back()) << what;
      done = !layer.Failed();
      if (HasFailure()) return;
      continue;
    }
    ++failures;
    ASSERT_TRUE(layer.Failed()) << what;
    ASSERT_EQ(ended, 1) << what;
    EXPECT_TRUE(ScreenHasLine("     Disk write error")) << what;
    // The disk is still full at the next start: the catalogue opens, as it was before the
    // change that found the disk full.
    std::string state = Restart();
    SetFileLayer(&quiet_);
    EXPECT_EQ(state, states[inFlight]) << what << " in step " << steps_[inFlight].what;
    if (HasFailure()) return;
  }
  EXPECT_GE(failures, 3);  // only a change that needs new space can meet a full disk
}

}  // namespace
}  // namespace disklore

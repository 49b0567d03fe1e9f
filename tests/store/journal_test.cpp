// The journal's promises apart from crashes: the files after Save & Quit are those the
// program wrote before it had a journal, a change costs one sync and no reads of what is
// cached, a header is written only when it changed, the journal's reader stops at a torn end
// and tells damage elsewhere from it, and a read-only open sees committed frames without
// writing and knows when a change came after it.
#include "store/journal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>

#include "../support/fault_file_layer.h"
#include "../support/journal_frames.h"
#include "common/crc32c.h"
#include "data/tag_list.h"
#include "package_store_fixture.h"

namespace disklore {
namespace {

using testing_support::FaultFileLayer;
using testing_support::LossMode;
using testing_support::PowerLost;

class JournalTest : public testing::CatalogueTest {
 protected:
  void TearDown() override {
    SetFileLayer(nullptr);
    CatalogueTest::TearDown();
  }

  int32_t AddRandom(std::mt19937& rng, int i) {
    PackageRecord r;
    r.PackageName =
        PadTo("Prog" + std::to_string(rng() % 1000) + " " + std::to_string(i), PackageNameWidth);
    r.FileName = PadTo("F" + std::to_string(rng() % 100000) + ".ZIP", FileNameWidth);
    r.LabelName = PadTo("DISK " + std::to_string(i / 30), LabelNameWidth);
    r.Location = PadTo("\\X", LocationWidth);
    for (std::size_t c = 0; c < CategoryCount; ++c)
      r.Categories[c] = PadTo(c < 2 ? "cat" + std::to_string(rng() % 40) : "", CategoryWidth);
    r.Stamp = int32_t(0x1A000000 + i * 3001);
    ClearBuffer(Editors.Description);
    ClearBuffer(Editors.Hardware);
    int lines = int(rng() % 5);
    for (int k = 0; k < lines; ++k)
      Editors.Description.Lines[std::size_t(k)] =
          FitLine("Line " + std::to_string(k) + std::string(rng() % 60, 'y'));
    if (rng() % 2) Editors.Hardware.Lines[0] = FitLine("VGA");
    return AddEntry(r, Editors.Description, Editors.Hardware);
  }

  // 400 adds, 150 removes and 50 more adds, with checkpoints in between, then Save & Quit:
  // the fingerprints are those of the six files the same work left before the journal
  // existed.
  void SaveAndQuitLeavesTheFilesOfBefore() {
    StoreWide.JournalSettings.checkpointBytes = 256 << 10;
    Open();
    std::mt19937 rng(42);
    std::vector<int32_t> ids;
    // Each change followed by the list walk that the screens make after it (the cache keeps
    // the pages the walk read, and what a page slot last held is written with the page).
    auto follow = [&](int32_t r, const PackageRecord& record) {
      PositionList(Walk, ListKey(record, Walk.List), r);
    };
    auto add = [&](int i) {
      const int32_t r = AddRandom(rng, i);
      follow(r, ReadEntryRecord(r, true));
      ids.push_back(r);
    };
    for (int i = 0; i < 400; ++i) add(i);
    for (int i = 0; i < 150; ++i) {
      std::size_t k = rng() % ids.size();
      const PackageRecord removed = ReadEntryRecord(ids[k], true);
      RemoveEntry(ids[k]);
      follow(ids[k], removed);
      ids.erase(ids.begin() + std::ptrdiff_t(k));
    }
    for (int i = 400; i < 450; ++i) add(i);
    EXPECT_GT(Catalogue().JournalStats.checkpoints, 3);
    CloseDatabase();
    EXPECT_FALSE(std::filesystem::exists(HostPath("DISKLORE.JNL")));
    struct Fingerprint {
      const char* name;
      std::size_t size;
      uint32_t crc;
    } expected[] = {
        {"DISKLORE.DB1", 92058, 0x5845F75D}, {"DISKLORE.DB2", 58292, 0x2A71B299},
        {"DISKLORE.DX1", 2310, 0xFA50AF72},  {"DISKLORE.DX2", 43504, 0xCD424FCD},
        {"DISKLORE.DX3", 40785, 0x9E2E3CCE}, {"DISKLORE.DX4", 46223, 0x98999A29},
    };
    for (const Fingerprint& f : expected) {
      Bytes bytes = ReadHost(f.name);
      EXPECT_EQ(bytes.size(), f.size) << f.name;
      EXPECT_EQ(Crc32c(bytes.data(), bytes.size()), f.crc) << f.name;
    }
  }

  std::string Journal() const {
    Bytes j = ReadHost("DISKLORE.JNL");
    return std::string(j.begin(), j.end());
  }
};

TEST(Crc32c, IsTheCastagnoliChecksum) {
  EXPECT_EQ(Crc32c("123456789", 9), 0xE3069283u);
  EXPECT_EQ(Crc32c("", 0), 0u);
  std::string text(1000, 'q');
  EXPECT_EQ(Crc32c(text.data() + 100, 900, Crc32c(text.data(), 100)), Crc32c(text.data(), 1000));
}

TEST_F(JournalTest, SaveAndQuitLeavesTheFilesThatTheProgramWroteBeforeItHadAJournal) {
  SaveAndQuitLeavesTheFilesOfBefore();
}

TEST_F(JournalTest, ARecordCacheKeptSmallChangesWhatIsReadNeverWhatIsWritten) {
  // Emptied every few records: nearly every read goes to the files, frames included.
  StoreWide.JournalSettings.cacheBytes = 8 << 10;
  SaveAndQuitLeavesTheFilesOfBefore();
  StoreWide.JournalSettings = JournalTuning{};
}

TEST_F(JournalTest, AChangeIsOneSyncAndReadsNothingThatWasReadOrWrittenBefore) {
  StoreWide.JournalSettings.checkpointBytes = 64 << 20;
  FaultFileLayer layer;
  SetFileLayer(&layer);
  Open();
  std::mt19937 rng(7);
  for (int i = 0; i < 5; ++i) AddRandom(rng, i);
  // Enough for the trees to split and grow a level, with no checkpoint among them.
  for (int i = 5; i < 120; ++i) {
    layer.Reset();
    AddRandom(rng, i);
    ASSERT_EQ(layer.syncs, 1) << "add " << i << ", frames of "
                              << Catalogue().JournalStats.frameBytes /
                                     Catalogue().JournalStats.frames
                              << " bytes";
    ASSERT_EQ(layer.reads, 0) << "add " << i;
  }
  int32_t victim = 40;
  layer.Reset();
  RemoveEntry(victim);
  EXPECT_EQ(layer.syncs, 1);
  EXPECT_EQ(layer.reads, 0);

  // The adds grow DB1 at its end and never change its header; the remove does.
  std::vector<JournalImage> images;
  int frames = ParseJournal(Journal(), images);
  EXPECT_EQ(frames, 121);
  int db1Headers = 0;
  for (const JournalImage& image : images) db1Headers += image.file == 0 && image.record == 0;
  EXPECT_EQ(db1Headers, 1);

  // Save & Continue checkpoints: the six files synced, the journal emptied, nothing evicted.
  layer.Reset();
  CheckpointJournal();
  EXPECT_EQ(layer.syncs, 7);
  images.clear();
  EXPECT_EQ(ParseJournal(Journal(), images), 0);
  layer.Reset();
  AddRandom(rng, 500);
  EXPECT_EQ(layer.reads, 0);
  EXPECT_EQ(layer.syncs, 1);
  CloseDatabase();
}

#ifndef NDEBUG
// Debug builds check the two rules of a change: no block read while one is open (the files
// do not hold its records yet), and no close inside a change group (it would commit half of
// the group).
TEST_F(JournalTest, ABlockReadInAChangeOrACloseInAGroupEndsADebugRun) {
  Open();
  std::mt19937 rng(3);
  AddRandom(rng, 0);
  std::array<uint8_t, PackageRecordSize> record{};
  ReadRecords(Catalogue().PackageFile, 1, 1, record.data());  // between changes
  EXPECT_DEATH(
      {
        BeginChangeGroup();
        ReadRecords(Catalogue().PackageFile, 1, 1, record.data());
      },
      "a block read inside a change");
  EXPECT_DEATH(
      {
        WriteRecord(Catalogue().PackageFile, 1, record.data());
        ReadRecords(Catalogue().PackageFile, 1, 1, record.data());
      },
      "a block read inside a change");
  EXPECT_DEATH(
      {
        BeginChangeGroup();
        AddRandom(rng, 1);
        CloseDatabase();
      },
      "the catalogue closed inside a change group");
  BeginChangeGroup();
  AddRandom(rng, 1);
  EndChangeGroup();
  ReadRecords(Catalogue().PackageFile, 2, 1, record.data());
  CloseDatabase();
}
#endif

TEST_F(JournalTest, TheReaderTakesCommittedFramesUpToTheFirstThatIsNotWhole) {
  Open();
  std::mt19937 rng(3);
  for (int i = 0; i < 3; ++i) AddRandom(rng, i);
  const std::string journal = Journal();
  std::vector<JournalImage> images;
  ASSERT_EQ(ParseJournal(journal, images), 3);

  // Where the frames lie: each one's length is in its head.
  std::vector<std::size_t> starts{std::size_t(JournalHeaderSize)};
  for (int i = 0; i < 3; ++i)
    starts.push_back(starts.back() + std::size_t(JournalFrameHeadSize) +
                     GetU32(reinterpret_cast<const uint8_t*>(journal.data()) + starts.back(), 12));
  // A crash tears only the end: a frame that is not whole with later frames of this journal
  // behind it is damage, and none of the journal counts.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    int frames;
    bool damaged;
  } cases[] = {
      {"torn inside the last frame", [&](std::string& j) { j.resize(starts[3] - 100); }, 2, false},
      {"torn inside a frame head", [&](std::string& j) { j.resize(starts[2] + 10); }, 2, false},
      {"the last frame's payload changed", [&](std::string& j) { j[starts[2] + 40] ^= 1; }, 2,
       false},
      {"a payload byte changed in the middle", [&](std::string& j) { j[starts[1] + 40] ^= 1; }, 0,
       true},
      {"the first checksum changed", [&](std::string& j) { j[starts[0] + 16] ^= 0x80; }, 0, true},
      {"a sequence number skipped", [&](std::string& j) { j[starts[1] + 8] ^= 2; }, 0, true},
      {"a length in the middle changed", [&](std::string& j) { j[starts[1] + 13] ^= 1; }, 0, true},
      {"a frame in the middle zeroed",
       [&](std::string& j) { std::fill(j.begin() + starts[1], j.begin() + starts[2], '\0'); }, 0,
       true},
      {"the header damaged", [&](std::string& j) { j[5] ^= 1; }, 0, false},
      {"the header alone", [&](std::string& j) { j.resize(std::size_t(JournalHeaderSize)); }, 0,
       false},
      {"shorter than a header", [&](std::string& j) { j.resize(100); }, 0, false},
      {"empty", [&](std::string& j) { j.clear(); }, 0, false},
  };
  JournalFileSizes unknown;
  unknown.fill(-1);
  for (const Case& c : cases) {
    std::string damaged = journal;
    c.damage(damaged);
    images.clear();
    const JournalReading reading = ReadJournal(damaged, unknown, images);
    EXPECT_EQ(reading.frames, c.frames) << c.what;
    EXPECT_EQ(!reading.damage.empty(), c.damaged) << c.what << ": " << reading.damage;
    if (c.damaged) {
      EXPECT_TRUE(images.empty()) << c.what;
    }
  }
  // Random damage: never a read outside the bytes (the sanitizer build watches), never a
  // frame after the first damaged one.
  std::mt19937 noise(99);
  for (int round = 0; round < 300; ++round) {
    std::string damaged = journal.substr(0, starts[3] + noise() % 64);
    std::size_t at = noise() % damaged.size();
    damaged[at] = char(noise());
    images.clear();
    int frames = ParseJournal(damaged, images);
    int whole = 0;
    while (whole < 3 && starts[std::size_t(whole) + 1] <= at) ++whole;
    EXPECT_LE(frames, std::max(whole, 3));
  }
  CloseDatabase();
}

// The writer adds at most the records a change writes, at each file's end: a committed frame
// naming a record further on was not written by it, however sound its checksum.
TEST_F(JournalTest, ACommittedFrameNamingARecordNoChangeCouldReachIsDamage) {
  JournalFileSizes before, after;
  for (int i = 0; i < JournalFileCount; ++i)
    before[std::size_t(i)] = int64_t(ReadHost(CatalogueFiles[std::size_t(i)].Name).size());
  Open();
  std::mt19937 rng(5);
  for (int i = 0; i < 3; ++i) AddRandom(rng, i);
  const Bytes journal = ReadHost("DISKLORE.JNL");
  for (int i = 0; i < JournalFileCount; ++i)
    after[std::size_t(i)] = int64_t(ReadHost(CatalogueFiles[std::size_t(i)].Name).size());
  CloseDatabase();
  const int32_t records = int32_t(after[0] / PackageRecordSize);

  using testing_support::ForgedImage;
  struct Case {
    const char* what;
    std::vector<ForgedImage> images;
    const char* damage;  // nullptr: a sound fourth frame
  } cases[] = {
      {"far beyond DB1", {{0, 0x7FFFFFF0, {}}}, "frame 4 names record 2147483632 of DISKLORE.DB1"},
      {"the record after DB1's end", {{0, records, {}}}, nullptr},
      {"one record past it", {{0, records + 1, {}}}, "frame 4 names record"},
      {"two records at the end", {{0, records, {}}, {0, records + 1, {}}}, nullptr},
      {"a page far beyond DX3", {{4, 2000000, {}}}, "of DISKLORE.DX3, beyond its"},
      {"a file that is none of the six", {{6, 1, {}}}, "does not fit the catalogue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes forged = testing_support::WithForgedFrame(journal, c.images);
    std::vector<JournalImage> images;
    const JournalReading reading = ReadJournal(testing_support::AsText(forged), after, images);
    if (!c.damage) {
      EXPECT_EQ(reading.frames, 4);
      EXPECT_EQ(reading.damage, "");
      continue;
    }
    EXPECT_EQ(reading.frames, 0);
    EXPECT_NE(reading.damage.find(c.damage), std::string::npos) << reading.damage;
    EXPECT_TRUE(images.empty());
  }
  // Files that lost every write since their last sync: the journal's frames add the records.
  std::vector<JournalImage> images;
  EXPECT_EQ(ReadJournal(testing_support::AsText(journal), before, images).frames, 3);
}

// Read whole or on demand, a read-only open shows the same committed state.
class JournalReadOnlyTest : public JournalTest,
                            public ::testing::WithParamInterface<SnapshotReads> {};
INSTANTIATE_TEST_SUITE_P(BothReads, JournalReadOnlyTest,
                         ::testing::Values(SnapshotReads::Whole, SnapshotReads::OnDemand),
                         [](const auto& info) {
                           return info.param == SnapshotReads::Whole ? "Whole" : "OnDemand";
                         });

TEST_P(JournalReadOnlyTest, AReadOnlyOpenSeesCommittedFramesAndWritesNothing) {
  FaultFileLayer layer;
  SetFileLayer(&layer);
  Open();
  Add("Editor", "EDIT.EXE", "DISK 1");
  Add("Spreadsheet", "CALC.EXE", "DISK 1");
  Add("Painter", "PAINT.EXE", "DISK 2");
  // The power goes: only the journal was ever synced, so the files lose all three adds and
  // the journal holds them.
  std::mt19937 rng(1);
  layer.LosePower(LossMode::DropUnsynced, rng);
  SetFileLayer(nullptr);
  for (DataFile* f :
       {&Catalogue().PackageFile, &Catalogue().TextFile, &Catalogue().CategoryIndex.data,
        &Catalogue().PackageIndex.data, &Catalogue().FileIndex.data, &Catalogue().LabelIndex.data})
    f->file.fd = -1;
  EXPECT_EQ(ReadHost("DISKLORE.DB1").size(), 2u * PackageRecordSize);

  std::map<std::string, Bytes> files;
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    files[e.path().filename().string()] = ReadHost(e.path().filename().string());
  std::vector<JournalImage> images;
  EXPECT_EQ(ParseJournal(Journal(), images), 3);

  std::string message;
  std::filesystem::create_directory(HostPath("empty"));
  EXPECT_FALSE(OpenCatalogueReadOnly(HostPath("empty"), message, GetParam()));
  EXPECT_EQ(message, HostPath("empty") + "/DISKLORE.DB1: File not found");
  std::filesystem::remove(HostPath("empty"));
  ASSERT_TRUE(OpenCatalogueReadOnly(dir_, message, GetParam())) << message;
  EXPECT_TRUE(CatalogueReadOnly());
  EXPECT_TRUE(CatalogueSnapshotHeld());
  EXPECT_EQ(EntryCount(), 3);
  Walk.List = CatalogueList(1);
  std::vector<std::string> names;
  int32_t r = 0;
  std::string key;
  ListStep(Walk, ListFirst, r, key);
  for (int i = 0; i < 3; ++i, ListStep(Walk, ListNext, r, key)) names.push_back(TrimRight(key));
  EXPECT_EQ(names, (std::vector<std::string>{"Editor", "Painter", "Spreadsheet"}));
  PackageRecord entry;
  ListStep(Walk, ListFirst, r, key);
  ListStep(Walk, ListNext, r, key);
  ReadEntry(entry, r, true, Editors.Description, Editors.Hardware);
  EXPECT_EQ(TrimRight(entry.FileName), "PAINT.EXE");
  // A change is refused: nothing may be written.
  ExpectFatal([] { RemoveEntry(2); }, "File access denied");
  CloseCatalogueReadOnly();
  for (const auto& [name, bytes] : files) EXPECT_EQ(ReadHost(name), bytes) << name;

  // The program's own start replays the frame into the files, saying so only in DEBUG.
  Program.DebugMode = true;
  ConsoleClrScr();
  Open();
  bool traced = false;
  for (int row = 1; row <= ScreenRows; ++row)
    traced |= ScriptedBackend::Row(row).find("Journal: 3 changes replayed") != std::string::npos;
  EXPECT_TRUE(traced) << ScriptedBackend::Dump();
  Program.DebugMode = false;
  EXPECT_EQ(EntryCount(), 3);
  CloseDatabase();
}

// The program in another process, as it runs beside a tool: it gives up this process's
// read-only open, opens the catalogue as the program does, and then carries out one command
// at a time ('a' adds an entry, 'c' checkpoints, 'q' closes the catalogue and ends),
// answering each when it is done.
class ProgramBeside {
 public:
  explicit ProgramBeside(const std::function<void(int)>& add) {
    int commands[2], answers[2];
    if (::pipe(commands) != 0 || ::pipe(answers) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(commands[1]);
      ::close(answers[0]);
      CloseCatalogueReadOnly();
      OpenDatabase(Catalogue().CurrentRecord, TagListCompanion());
      char c = IoStatus == 0 ? 'y' : 'n';
      for (int n = 0; ::write(answers[1], &c, 1) == 1 && c != 'q';) {
        if (::read(commands[0], &c, 1) != 1) break;
        if (c == 'a') add(n++);
        if (c == 'c') CheckpointJournal();
        if (c == 'q') CloseDatabase();
      }
      ::_exit(0);
    }
    ::close(commands[0]);
    ::close(answers[1]);
    commands_ = commands[1];
    answers_ = answers[0];
    started_ = Answer() == 'y';
  }
  ~ProgramBeside() {
    ::close(commands_);
    ::close(answers_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool Started() const { return started_; }
  // Carries out one command; true once it is done.
  bool Do(char command) { return ::write(commands_, &command, 1) == 1 && Answer() == command; }

 private:
  char Answer() {
    char c = 0;
    return ::read(answers_, &c, 1) == 1 ? c : 0;
  }
  pid_t pid_ = -1;
  int commands_ = -1, answers_ = -1;
  bool started_ = false;
};

TEST_F(JournalTest, AnOnDemandOpenKnowsWhenAChangeOrACheckpointCameAfterIt) {
  Open();
  Add("Editor", "EDIT.EXE", "DISK 1");
  Add("Painter", "PAINT.EXE", "DISK 1");
  CloseDatabase();
  std::string message;
  auto reopen = [&](int32_t entries) {
    CloseCatalogueReadOnly();
    ASSERT_TRUE(OpenCatalogueReadOnly(dir_, message, SnapshotReads::OnDemand)) << message;
    EXPECT_TRUE(CatalogueSnapshotHeld());
    EXPECT_EQ(EntryCount(), entries);
  };
  reopen(2);
  EXPECT_TRUE(CatalogueSnapshotHeld()) << "reads alone change nothing";
  const auto add = [this](int n) { Add("Added " + std::to_string(n), "NEW.EXE", "DISK 2"); };

  // Each command of a program that runs all along, then a whole run that comes and goes
  // (without a journal before or after it, the files' versions tell).
  {
    ProgramBeside program(add);
    ASSERT_TRUE(program.Started());
    reopen(2);  // the program's journal, without frames
    // ("ca": as many frames as at the open, of the journal's next generation.)
    const struct {
      const char* commands;
      int32_t entries;
    } steps[] = {{"a", 3}, {"a", 4}, {"c", 4}, {"a", 5}, {"ca", 6}, {"q", 6}};
    for (const auto& step : steps) {
      SCOPED_TRACE(std::string("commands ") + step.commands);
      for (const char* c = step.commands; *c; ++c) ASSERT_TRUE(program.Do(*c));
      EXPECT_FALSE(CatalogueSnapshotHeld());
      reopen(step.entries);
    }
  }
  {
    SCOPED_TRACE("a whole run");
    ProgramBeside program(add);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.Do('a') && program.Do('q'));
    EXPECT_FALSE(CatalogueSnapshotHeld());
    reopen(7);
  }
  CloseCatalogueReadOnly();
}

}  // namespace
}  // namespace disklore

// disklore-load as a user runs it: a table of media of every kind (FAT12/16/32, partitioned,
// a directory, damaged, not an image, unreadable, a label twice, over the scan's limits), a
// run started again, --again, --replace keeping typed texts, --dry-run, the lock, and runs
// killed (SIGKILL) or interrupted (SIGINT) at random moments: every medium whole or absent,
// and a run started again completes the rest.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "../../tools/tool_catalogue.h"
#include "../support/catalogue_home.h"
#include "../support/fat_builder.h"
#include "../support/fat_tools.h"
#include "../support/program_files.h"
#include "common/fixed_text.h"
#include "data/editor_buffers.h"
#include "store/journal.h"
#include "store/package_store.h"

namespace disklore::testing {
namespace {

namespace fs = std::filesystem;
using testing_support::Quote;

std::string Binary(const std::string& name) { return testing_support::ProgramPath(name); }

// One JSON line of the tool, by the path it names.
struct Reported {
  std::string status, label, reason;
  int entries = -1, leftTotal = -1, fileLimit = -1, noExtension = -1, badEntries = -1;
};

std::string JsonField(const std::string& line, const std::string& key) {
  std::smatch m;
  if (std::regex_search(line, m, std::regex("\"" + key + "\":(\"([^\"]*)\"|(-?[0-9]+)|null)")))
    return m[2].matched ? m[2].str() : m[3].str();
  return {};
}

std::map<std::string, Reported> ParseJson(const std::string& out) {
  std::map<std::string, Reported> by;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] != '{') continue;
    Reported r;
    r.status = JsonField(line, "status");
    r.label = JsonField(line, "label");
    r.reason = JsonField(line, "reason");
    auto number = [&](const char* key) {
      const std::string v = JsonField(line, key);
      return v.empty() ? -1 : std::stoi(v);
    };
    r.entries = number("entries");
    r.leftTotal = number("total");
    r.fileLimit = number("file_limit");
    r.noExtension = number("no_extension");
    r.badEntries = number("bad_entries");
    by[fs::path(JsonField(line, "path")).filename().string()] = r;
  }
  return by;
}

class LoadTool : public ::testing::Test {
 protected:
  std::string dir_, home_;

  void SetUp() override {
    if (!HaveFatTools()) GTEST_SKIP() << "dosfstools and mtools are needed";
    dir_ = testing_support::MakeTempDir("load_tool");
    ASSERT_FALSE(dir_.empty());
    home_ = dir_ + "/home";
    ASSERT_EQ(Shell(Quote(Binary("disklore-init")) + " " + Quote(home_)), 0);
    std::ofstream(dir_ + "/x") << "some bytes";
  }
  void TearDown() override {
    if (dir_.empty()) return;
    Shell("chmod -R u+rwX " + Quote(dir_));
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The tool on this catalogue: its exit status; stdout (and stderr, unless apart) in out.
  int Load(const std::string& args, std::string* out = nullptr, bool stderrToo = true) const {
    const std::string command =
        Quote(Binary("disklore-load")) + " --home " + Quote(home_) + " " + args;
    // Shell joins stderr to stdout after the whole; the group sends the tool's own elsewhere.
    return Shell(stderrToo ? command : "{ " + command + " 2>/dev/null; }", out);
  }

  // A FAT image of the given type and size in KB with these files (paths below the root).
  std::string Image(const std::string& name, int fat, int kb, const std::string& label,
                    const std::vector<std::string>& files) const {
    const std::string image = dir_ + "/" + name;
    std::string command = Quote(Tool("mkfs.fat")) + " -C -F " + std::to_string(fat) +
                          (label.empty() ? "" : " -n " + Quote(label)) + " " + Quote(image) + " " +
                          std::to_string(kb);
    EXPECT_EQ(Shell(command), 0) << command;
    std::set<std::string> made;
    for (const std::string& f : files) {
      fs::path p(f);
      for (fs::path d = p.parent_path(); !d.empty(); d = d.parent_path()) made.insert(d.string());
    }
    for (const std::string& d : made) EXPECT_EQ(Mtool("mmd", image, Quote("::/" + d)), 0) << d;
    for (const std::string& f : files)
      EXPECT_EQ(Mtool("mcopy", image, Quote(dir_ + "/x") + " " + Quote("::/" + f)), 0) << f;
    return image;
  }

  // Each entry of the catalogue's committed state to visit, decoded; start runs before each
  // pass, as a change landing meanwhile has the read done again.
  bool ReadEntries(const std::function<void()>& start,
                   const std::function<void(const PackageRecord&)>& visit,
                   std::string& message) const {
    bool opened = false;
    return tools::ReadCommitted(
        home_,
        [&] {
          start();
          tools::EachEntry(
              [&](int32_t, const uint8_t* bytes) { visit(tools::DecodeEntry(bytes)); });
        },
        opened, message);
  }

  // Entries of the catalogue's committed state by label: "LOCATION|NAME" of each, sorted.
  std::map<std::string, std::vector<std::string>> Catalogue() const {
    std::map<std::string, std::vector<std::string>> by;
    std::string message;
    EXPECT_TRUE(ReadEntries(
        [&] { by.clear(); },
        [&](const PackageRecord& e) { by[e.LabelName].push_back(e.Location + "|" + e.FileName); },
        message))
        << message;
    for (auto& [label, files] : by) std::sort(files.begin(), files.end());
    return by;
  }

  std::string CatalogueBytes() const {
    std::string all;
    for (const char* f : {"DISKLORE.DB1", "DISKLORE.DB2", "DISKLORE.DX1", "DISKLORE.DX2",
                          "DISKLORE.DX3", "DISKLORE.DX4"})
      all += testing_support::ReadWholeFile(home_ + "/" + f);
    return all;
  }
  bool Checks() const {
    return Shell(Quote(Binary("disklore-check")) + " " + Quote(home_) + " >/dev/null") == 0;
  }
};

TEST_F(LoadTool, ATableOfMedia) {
  // A partitioned image: the volume behind a partition table.
  const std::string volume = Image("part.fs", 12, 1440, "PARTED", {"IN.TXT", "SUB/DEEP.TXT"});
  {
    std::string fsBytes = testing_support::ReadWholeFile(volume);
    std::string mbr(63 * 512, '\0');
    const uint32_t sectors = static_cast<uint32_t>(fsBytes.size() / 512);
    mbr[446 + 4] = 0x01;  // FAT12
    for (int i = 0; i < 4; ++i) {
      mbr[446 + 8 + i] = static_cast<char>((63u >> (8 * i)) & 0xFF);
      mbr[446 + 12 + i] = static_cast<char>((sectors >> (8 * i)) & 0xFF);
    }
    mbr[510] = 0x55, mbr[511] = static_cast<char>(0xAA);
    std::ofstream(dir_ + "/parted.img", std::ios::binary) << mbr << fsBytes;
    fs::remove(volume);
  }
  Image("fat12.img", 12, 1440, "F12", {"A.TXT", "B.EXE", "README", "GAMES/CHESS.EXE"});
  Image("fat16.img", 16, 16384, "F16", {"SIXTEEN.TXT", "DOCS/MANUAL.DOC"});
  Image("fat32.img", 32, 40960, "F32", {"WIDE.TXT"});
  Image("twin.img", 12, 1440, "F12", {"OTHER.TXT"});
  Image("nolabel.img", 12, 720, "", {"ONE.TXT"});
  FatBuilder damaged;
  damaged.Sample();
  damaged.SetFat(4, 4);  // SUB's chain loops
  std::ofstream(dir_ + "/damaged.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(damaged.bytes.data()),
             static_cast<std::streamsize>(damaged.bytes.size()));
  std::ofstream(dir_ + "/notes.txt") << "not a diskette\n";
  fs::create_directories(dir_ + "/folder/sub");
  std::ofstream(dir_ + "/folder/TOP.TXT") << "x";
  std::ofstream(dir_ + "/folder/sub/low.txt") << "x";
  std::ofstream(dir_ + "/folder/.hidden.txt") << "x";
  std::ofstream(dir_ + "/folder/NOEXT") << "x";
  fs::create_directories(dir_ + "/big.set");
  for (int i = 0; i < 505; ++i)
    std::ofstream(dir_ + "/big.set/F" + std::to_string(i) + ".TXT") << "x";
  // A medium with one directory entry that cannot be right: passed over and counted.
  FatBuilder badName;
  badName.Sample();
  badName.Entry(badName.RootEntry(0), "BADNAME    ", 0x08, 0, 0);
  badName.Entry(badName.RootEntry(3), "A\\B     TXT", 0x20, 0, 0);
  std::ofstream(dir_ + "/badname.img", std::ios::binary)
      .write(reinterpret_cast<const char*>(badName.bytes.data()),
             static_cast<std::streamsize>(badName.bytes.size()));
  std::ofstream(dir_ + "/empty.img");
  // A sector image, a compressed image and an ISO 9660 image of a folder.
  Image("sector.raw", 12, 1440, "SECTOR", {"S1.TXT", "SUB/S2.TXT"});
  Image("packed", 12, 1440, "PACKED", {"P.TXT"});
  Image("DISK 9.img", 12, 720, "", {"N.TXT"});  // named after the image it holds
  fs::create_directories(dir_ + "/cd/DIR");
  std::ofstream(dir_ + "/cd/ONCD.TXT") << "x";
  std::ofstream(dir_ + "/cd/DIR/DEEPER.DOC") << "x";
  const bool sectorTools = !Tool("dsktrans").empty() && !Tool("genisoimage").empty();
  if (sectorTools) {
    const std::string d = Quote(dir_);
    EXPECT_EQ(Shell("cd " + d + " && dsktrans -itype raw -otype imd sector.raw sector.imd " +
                    ">/dev/null 2>&1 && gzip -9 packed 'DISK 9.img' && genisoimage -quiet -V CDVOL "
                    "-o cd.iso cd"),
              0);
  }
  Image("locked.img", 12, 720, "LOCKED", {"L.TXT"});
  chmod((dir_ + "/locked.img").c_str(), 0);
  const bool root = geteuid() == 0;  // the superuser reads the locked file all the same

  struct Row {
    const char* medium;
    const char* status;
    const char* label;
    int entries;
    const char* reason;  // a piece of it
  };
  std::vector<Row> rows = {
      {"fat12.img", "loaded", "F12", 3, nullptr},
      {"fat16.img", "loaded", "F16", 2, nullptr},
      {"fat32.img", "loaded", "F32", 1, nullptr},
      {"parted.img", "loaded", "PARTED", 2, nullptr},
      {"nolabel.img", "loaded", "NOLABEL", 1, nullptr},
      {"folder", "loaded", "FOLDER", 2, nullptr},
      {"big.set", "loaded", "BIG.SET", 500, nullptr},
      {"twin.img", "skipped", "F12", 0, "in the catalogue already"},
      {"damaged.img", "failed", "DAMAGED", 0, "damaged"},
      {"notes.txt", "failed", "", 0, "not a FAT volume"},
      {"missing.img", "failed", "", 0, "no such file"},
      {"empty.img", "failed", "", 0, "empty file"},
      {"badname.img", "loaded", "BADNAME", 2, nullptr},
      {"locked.img", root ? "loaded" : "failed", root ? "LOCKED" : "", root ? 1 : 0,
       root ? nullptr : "permission denied"},
  };
  if (sectorTools) {
    rows.push_back({"sector.imd", "loaded", "SECTOR", 2, nullptr});
    rows.push_back({"packed.gz", "loaded", "PACKED", 1, nullptr});
    rows.push_back({"DISK 9.img.gz", "loaded", "DISK 9", 1, nullptr});
    rows.push_back({"cd.iso", "loaded", "CDVOL", 2, nullptr});
  }
  std::string args = "--json";
  for (const Row& r : rows) args += " " + Quote(dir_ + "/" + r.medium);
  std::string out;
  EXPECT_EQ(Load(args, &out, false), 1) << "some media failed";
  std::map<std::string, Reported> got = ParseJson(out);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.medium);
    ASSERT_TRUE(got.count(r.medium)) << out;
    const Reported& g = got[r.medium];
    EXPECT_EQ(g.status, r.status);
    if (*r.label) {
      EXPECT_EQ(g.label, r.label);
    }
    EXPECT_EQ(g.entries, r.entries);
    if (r.reason) {
      EXPECT_NE(g.reason.find(r.reason), std::string::npos) << g.reason;
    }
  }
  EXPECT_EQ(got["fat12.img"].noExtension, 1);
  EXPECT_EQ(got["folder"].leftTotal, 2) << "hidden and no extension";
  EXPECT_EQ(got["big.set"].fileLimit, 5);
  EXPECT_EQ(got["badname.img"].badEntries, 1);
  EXPECT_EQ(got["fat12.img"].badEntries, 0);

  std::map<std::string, std::vector<std::string>> catalogue = Catalogue();
  EXPECT_EQ(catalogue["F12"],
            (std::vector<std::string>{"A:\\GAMES\\|CHESS.EXE", "A:\\|A.TXT", "A:\\|B.EXE"}));
  EXPECT_EQ(catalogue["PARTED"].size(), 2u);
  EXPECT_EQ(catalogue.count("DAMAGED"), 0u);
  EXPECT_TRUE(Checks());

  // The same run again: every medium loaded before is skipped by its label, nothing changes.
  const std::string before = CatalogueBytes();
  EXPECT_EQ(Load(args, &out, false), 1);
  got = ParseJson(out);
  for (const Row& r : rows)
    if (std::string(r.status) == "loaded") {
      EXPECT_EQ(got[r.medium].status, "skipped") << r.medium;
    }
  EXPECT_EQ(CatalogueBytes(), before);
}

TEST_F(LoadTool, OnATerminalTheProgressLineNamesTheMediumBeingRead) {
  Image("first.img", 12, 720, "FIRST", {"ONE.TXT"});
  fs::create_directories(dir_ + "/second");
  std::ofstream(dir_ + "/second/TWO.TXT") << "x";
  const std::string said = dir_ + "/said";
  const std::string command = Quote(Binary("disklore-load")) + " --home " + Quote(home_) + " " +
                              Quote(dir_ + "/first.img") + " " + Quote(dir_ + "/second");
  EXPECT_EQ(
      Shell("script -qec " + Quote(command) + " /dev/null </dev/null >" + Quote(said) + " 2>&1"),
      0);
  const std::string out = testing_support::ReadWholeFile(said);
  // Drawn as each medium is opened, again after it, and cleared before each line and the end.
  EXPECT_NE(out.find("\r0/2 media, 0 entries, 0.0 media/s, 0:00 left | first.img: opening"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\r1/2 media, 1 entries"), std::string::npos) << out;
  EXPECT_NE(out.find(" | second: opening"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\x1B[Kloaded 2 media (2 entries)"), std::string::npos) << out;
  EXPECT_EQ(Catalogue().count("SECOND"), 1u);
}

TEST_F(LoadTool, LabelsInUseDryRunAgainReplaceAndTheLock) {
  fs::create_directories(dir_ + "/disk7/SUB");
  for (const char* f : {"KEEP.TXT", "GONE.TXT", "SUB/KEEP.TXT"})
    std::ofstream(dir_ + "/disk7/" + f) << "x";
  const std::string medium = Quote(dir_ + "/disk7");
  std::string out;

  // What a dry run shows is what the run then does; the dry run changes nothing.
  const std::string empty = CatalogueBytes();
  EXPECT_EQ(Load("--dry-run " + medium, &out), 0) << out;
  EXPECT_NE(out.find("would load"), std::string::npos) << out;
  EXPECT_EQ(CatalogueBytes(), empty);
  EXPECT_FALSE(fs::exists(home_ + "/DISKLORE.JNL"));
  EXPECT_EQ(Load("--label 'Set 7' " + medium, &out), 0) << out;
  EXPECT_EQ(Catalogue()["Set 7"].size(), 3u);
  EXPECT_EQ(out.find('\r'), std::string::npos) << "a progress line where stderr is no terminal";
  EXPECT_NE(out.find("loaded 1 media (3 entries), skipped 0"), std::string::npos) << out;

  // Typed into the entry of SUB\KEEP.TXT through the store, as the entry form does.
  std::string message;
  ASSERT_TRUE(tools::OpenForChange(home_, message)) << message;
  ASSERT_TRUE(tools::Guarded(
      [&] {
        int32_t found = 0;
        tools::EachEntry([&](int32_t r, const uint8_t* bytes) {
          if (TrimRight(tools::DecodeEntry(bytes).Location) == "A:\\SUB\\") found = r;
        });
        ASSERT_GT(found, 0);
        EditorBuffer description, hardware;
        for (EditorBuffer* b : {&description, &hardware}) {
          b->Capacity = 255;
          b->Lines.assign(255, std::string(LineLength, ' '));
        }
        PackageRecord e;
        ReadEntry(e, found, true, description, hardware);
        e.PackageName = "Typed name";
        description.Lines[0] = FitLine("A typed description");
        hardware.Lines[0] = FitLine("Typed hardware");
        BeginChangeGroup();
        RemoveEntry(found);
        AddEntry(e, description, hardware);
        EndChangeGroup();
      },
      message))
      << message;
  ASSERT_TRUE(tools::CloseAfterChange(message)) << message;

  // A label in use is skipped; --again loads the medium once more.
  EXPECT_EQ(Load("--label 'Set 7' " + medium, &out), 0);
  EXPECT_NE(out.find("skipped"), std::string::npos) << out;
  EXPECT_EQ(Load("--again --label 'Set 7' " + medium, &out), 0) << out;
  EXPECT_EQ(Catalogue()["Set 7"].size(), 6u);

  // --replace: one entry per file there now; the typed entry keeps its texts.
  fs::remove(dir_ + "/disk7/GONE.TXT");
  std::ofstream(dir_ + "/disk7/NEW.TXT") << "x";
  EXPECT_EQ(Load("--replace --label 'Set 7' " + medium, &out), 0) << out;
  std::map<std::string, std::vector<std::string>> catalogue = Catalogue();
  EXPECT_EQ(catalogue["Set 7"],
            (std::vector<std::string>{"A:\\SUB\\|KEEP.TXT", "A:\\|KEEP.TXT", "A:\\|NEW.TXT"}));
  std::string texts;
  ASSERT_TRUE(ReadEntries([&] { texts.clear(); },
                          [&](const PackageRecord& e) {
                            if (e.PackageName == "Typed name")
                              texts += tools::TextOfEntry(e.DescriptionLink) + "|" +
                                       tools::TextOfEntry(e.HardwareLink);
                          },
                          message))
      << message;
  EXPECT_EQ(texts, "A typed description|Typed hardware");
  EXPECT_TRUE(Checks());

  // Refused while another run holds the catalogue; nothing written.
  const std::string before = CatalogueBytes();
  int fd = ::open((home_ + "/DISKLORE.DB1").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Load("--again --label 'Set 7' " + medium, &out), 2);
  EXPECT_NE(out.find("in use"), std::string::npos) << out;
  ::close(fd);
  EXPECT_EQ(CatalogueBytes(), before);

  // Arguments that make no run.
  struct Bad {
    const char* args;
    const char* says;
  };
  for (const Bad& b :
       {Bad{"", "no medium"}, Bad{"--label A x y", "one medium"},
        Bad{"--label '' x", "needs a value"},
        Bad{"--label 123456789012345678901 x", "longer than 20"},
        Bad{"--ext ABCD x", "at most three"}, Bad{"--again --replace x", "exclude"},
        Bad{"--label-from=size x", "volume or name"}, Bad{"--frobnicate x", "unknown"}}) {
    EXPECT_EQ(Load(b.args, &out), 2) << b.args;
    EXPECT_NE(out.find(b.says), std::string::npos) << b.args << ": " << out;
  }
  EXPECT_EQ(Load("--help", &out), 0);
  EXPECT_NE(out.find("Usage: disklore-load"), std::string::npos);
}

// 50 media; the run is killed (SIGKILL) or interrupted (SIGINT) at random moments. After each
// stop every medium is in the catalogue whole or not at all; a run to the end then completes.
TEST_F(LoadTool, AStoppedRunLeavesEveryMediumWholeOrAbsentAndARunAgainCompletes) {
  constexpr int Media = 50;
  std::map<std::string, std::size_t> want;
  std::string args = "--quiet";
  {
    const std::string base = Image("base.img", 12, 1440, "", {});
    const std::string blank = testing_support::ReadWholeFile(base);
    for (int i = 0; i < Media; ++i) {
      const std::string name = "m" + std::to_string(i) + ".img";
      std::ofstream(dir_ + "/" + name, std::ios::binary) << blank;
      const int count = 3 + i % 9;
      std::string target = dir_ + "/t" + std::to_string(i);
      fs::create_directories(target);
      for (int f = 0; f < count; ++f)
        std::ofstream(target + "/F" + std::to_string(f) + ".TXT") << "x";
      ASSERT_EQ(Mtool("mcopy", dir_ + "/" + name, Quote(target) + "/* ::/"), 0);
      ASSERT_EQ(Mtool("mlabel", dir_ + "/" + name, "::DISK" + std::to_string(i)), 0);
      want["DISK" + std::to_string(i)] = static_cast<std::size_t>(count);
      args += " " + Quote(dir_ + "/" + name);
    }
  }
  // How long a dry run takes: each stop falls within two of them, so that most fall inside
  // the run (each run goes on where the one before stopped).
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Load("--dry-run " + args), 0);
  const double dryMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::mt19937 rng(20270102);
  std::uniform_real_distribution<double> moment(0, 2 * dryMs + 5);
  auto whole = [&](const char* after) {
    for (const auto& [label, files] : Catalogue()) {
      ASSERT_TRUE(want.count(label)) << after << ": " << label;
      EXPECT_EQ(files.size(), want[label]) << after << ": " << label << " is not whole";
    }
    EXPECT_TRUE(Checks()) << after;
  };
  for (int signal : {SIGKILL, SIGINT, SIGKILL, SIGINT, SIGKILL, SIGINT}) {
    const std::string command = Quote(Binary("disklore-load")) + " --home " + Quote(home_) + " " +
                                args + " >/dev/null 2>&1";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(moment(rng)));
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (signal == SIGINT && WIFEXITED(status)) {
      EXPECT_TRUE(WEXITSTATUS(status) == 130 || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    } else if (signal == SIGINT) {
      // Only an interrupt that comes before the tool has set its handler (at the very start,
      // before it has touched the catalogue) ends it by the signal.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    }
    whole(signal == SIGKILL ? "killed" : "interrupted");
  }
  std::string out;
  EXPECT_EQ(Load(args, &out), 0) << out;
  std::map<std::string, std::vector<std::string>> catalogue = Catalogue();
  EXPECT_EQ(catalogue.size(), want.size());
  whole("the last run");
  EXPECT_FALSE(fs::exists(home_ + "/DISKLORE.JNL")) << "the run ends with the catalogue closed";
}

// Ctrl-C while a medium is scanned or loaded: that medium is rolled back and reported, the
// media before it stay, and the run ends with 130. The interrupt comes a few moments after the
// first medium is reported, so that it falls into the scan of the next, into its load (the
// change left open: the run ends without it, and the journal holds the media before), or
// between two media.
TEST_F(LoadTool, AnInterruptRollsBackTheMediumInProgress) {
  fs::create_directories(dir_ + "/small");
  std::ofstream(dir_ + "/small/ONE.TXT") << "x";
  fs::create_directories(dir_ + "/bigdir");
  for (int i = 0; i < 500; ++i)
    std::ofstream(dir_ + "/bigdir/F" + std::to_string(i) + ".TXT") << "x";
  std::string args = Quote(dir_ + "/small");
  for (int i = 1; i <= 8; ++i) {
    fs::create_directory_symlink(dir_ + "/bigdir", dir_ + "/big" + std::to_string(i));
    args += " " + Quote(dir_ + "/big" + std::to_string(i));
  }
  for (int delayMs : {0, 3, 6, 9, 12, 15}) {
    SCOPED_TRACE(delayMs);
    fs::remove_all(home_);
    ASSERT_EQ(Shell(Quote(Binary("disklore-init")) + " " + Quote(home_)), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      const std::string command = "exec " + Quote(Binary("disklore-load")) + " --json --home " +
                                  Quote(home_) + " " + args + " 2>/dev/null";
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string json;
    char c;
    bool sent = false;
    while (read(out[0], &c, 1) == 1) {
      json += c;
      if (!sent && c == '\n') {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(pid, SIGINT);
        sent = true;
      }
    }
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) continue;  // the run was over before the interrupt came
    EXPECT_EQ(WEXITSTATUS(status), 130);
    std::map<std::string, Reported> got = ParseJson(json);
    EXPECT_EQ(got["small"].status, "loaded");
    int interrupted = 0;
    for (const auto& [path, r] : got) interrupted += r.status == "interrupted";
    EXPECT_LE(interrupted, 1) << json;  // none when it came between two media
    std::map<std::string, std::vector<std::string>> catalogue = Catalogue();
    EXPECT_EQ(catalogue["SMALL"].size(), 1u);
    for (const auto& [label, files] : catalogue) {
      if (label != "SMALL") {
        EXPECT_EQ(files.size(), 500u) << label << " is not whole";
      }
    }
    EXPECT_LT(catalogue.size(), 9u) << "the medium in progress is in the catalogue";
    EXPECT_TRUE(Checks());
    // The run again completes the rest.
    EXPECT_EQ(Load(args), 0);
    EXPECT_EQ(Catalogue().size(), 9u);
  }
}

// With --archives each archive's members come as entries of their own beside the archive's;
// without it (and without DISKLORE_ARCHIVES=on) only the archive itself.
TEST_F(LoadTool, ArchivesAddTheirMembersOnlyWhenAsked) {
  fs::create_directories(dir_ + "/packed/GAMES");
  fs::create_directories(dir_ + "/src");
  std::ofstream(dir_ + "/src/DOOM.WAD") << "wad";
  std::ofstream(dir_ + "/src/SETUP.EXE") << "setup";
  ASSERT_EQ(Shell("cd " + Quote(dir_ + "/src") + " && zip -q " +
                  Quote(dir_ + "/packed/GAMES/DOOM1.ZIP") + " DOOM.WAD SETUP.EXE"),
            0);
  std::string out;
  ASSERT_EQ(Load("--label PLAIN " + Quote(dir_ + "/packed"), &out), 0) << out;
  ASSERT_EQ(Load("--archives --label PACKED " + Quote(dir_ + "/packed"), &out), 0) << out;
  EXPECT_NE(out.find("(3 entries)"), std::string::npos) << out;
  auto by = Catalogue();
  EXPECT_EQ(by["PLAIN"], (std::vector<std::string>{"A:\\GAMES\\|DOOM1.ZIP"}));
  EXPECT_EQ(by["PACKED"],
            (std::vector<std::string>{"A:\\GAMES\\DOOM1.ZIP|DOOM.WAD",
                                      "A:\\GAMES\\DOOM1.ZIP|SETUP.EXE", "A:\\GAMES\\|DOOM1.ZIP"}));
  EXPECT_TRUE(Checks());
}

}  // namespace
}  // namespace disklore::testing

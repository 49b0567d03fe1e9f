// disklore-check as a user runs it: its exit status, the refusal while the program holds the
// catalogue, and --rebuild keeping the old indexes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../support/program_files.h"

namespace disklore {
namespace {

namespace fs = std::filesystem;
using testing_support::Quote;
std::string Binary(const std::string& name) { return testing_support::ProgramPath(name); }
std::string ReadFile(const fs::path& path) { return testing_support::ReadWholeFile(path); }

class DiskloreCheck : public ::testing::Test {
 protected:
  // The template must be a writable array, since mkdtemp puts the chosen name in place of the six
  // X's. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    char pattern[] = "/tmp/disklore_check_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    home_ = root_ / "home";
    ASSERT_EQ(
        std::system((Quote(Binary("disklore-init")) + " " + Quote(home_) + " >/dev/null").c_str()),
        0);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Exit status; standard output in out_, standard error in err_.
  int Run(const std::string& args, const std::string& before = "") {
    std::string cmd = before + Quote(Binary("disklore-check")) + " " + args + " >" +
                      Quote(root_ / "out") + " 2>" + Quote(root_ / "err");
    int status = std::system(cmd.c_str());
    out_ = ReadFile(root_ / "out");
    err_ = ReadFile(root_ / "err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Overwrites one byte and keeps the rest: opening for in and out together neither truncates the
  // file nor creates a missing one. The stream closes on return, so the next Run sees the change.
  void Poke(const std::string& name, std::size_t offset, char byte) {
    std::fstream f(home_ / name, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(offset));
    f.put(byte);
  }

  fs::path root_, home_;
  std::string out_, err_;
};

TEST_F(DiskloreCheck, ExitStatusSaysCleanDamagedOrUnusable) {
  EXPECT_EQ(Run(Quote(home_)), 0) << out_ << err_;
  EXPECT_NE(out_.find("DISKLORE.DX3: ok"), std::string::npos) << out_;
  EXPECT_NE(out_.find("Catalogue: ok, 0 entries"), std::string::npos) << out_;

  // An index page with 50-byte keys takes 5 + 46 * (50 + 9) = 2719 bytes. The header fills
  // 0..2718, so offset 2719 is the first byte of page 1, and 47 is one more than a page can hold.
  Poke("DISKLORE.DX3", 2719, 47);  // the root's item count
  EXPECT_EQ(Run(Quote(home_)), 1) << out_ << err_;
  EXPECT_NE(out_.find("DISKLORE.DX3: page 1: item count outside 0..46"), std::string::npos) << out_;
  EXPECT_NE(out_.find("Only the indexes are damaged: disklore-check --rebuild"), std::string::npos)
      << out_;

  // DISKLORE.DX3 is still damaged here, so this also shows that an unusable catalogue (2) outranks
  // a damaged one (1).
  fs::remove(home_ / "DISKLORE.DB2");
  EXPECT_EQ(Run(Quote(home_)), 2) << out_ << err_;
  EXPECT_NE(out_.find("DISKLORE.DB2: cannot be opened: File not found"), std::string::npos) << out_;

  EXPECT_EQ(Run(Quote(root_ / "nowhere")), 2);
  EXPECT_NE(err_.find("not a directory"), std::string::npos) << err_;
}

TEST_F(DiskloreCheck, TakesTheHomeAsTheOtherToolsDo) {
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"--home " + Quote(home_), 0},
      {"--rebuild --home " + Quote(home_), 0},
      {Quote(home_), 0},  // the directory alone, as before
      {"--home", 2},
      {"--home " + Quote(home_) + " " + Quote(home_), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.args), c.status) << c.args << "\n" << out_ << err_;
  // No directory given: $DISKLORE_HOME, not the current directory (which holds no catalogue).
  EXPECT_EQ(Run("", "cd " + Quote(root_) + " && DISKLORE_HOME=" + Quote(home_) + " "), 0)
      << out_ << err_;
  EXPECT_NE(out_.find("DISKLORE.DB1: ok"), std::string::npos) << out_;
}

TEST_F(DiskloreCheck, RefusesWhileTheProgramHoldsTheCatalogue) {
  // The program's own lock: exclusive, on DISKLORE.DB1.
  int fd = ::open((home_ / "DISKLORE.DB1").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // flock belongs to the open file, so the tool's own open of DISKLORE.DB1 in another process
  // conflicts with it. LOCK_NB makes a lock held elsewhere fail the test instead of hanging it.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const std::string before = ReadFile(home_ / "DISKLORE.DX2");
  for (const std::string& args : {Quote(home_), "--rebuild " + Quote(home_)}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Run(args), 2);
    EXPECT_NE(err_.find("in use by a running Disk-Lore!"), std::string::npos) << err_;
    EXPECT_EQ(out_, "");
  }
  // Rebuilding an empty catalogue's index gives the same bytes again, so equal content alone would
  // not prove that nothing ran; the absent .bak file must be checked too.
  EXPECT_FALSE(fs::exists(home_ / "DISKLORE.DX2.bak"));
  EXPECT_EQ(ReadFile(home_ / "DISKLORE.DX2"), before);
  ::close(fd);
  // Released: the check runs, and leaves no lock behind that would keep the program out.
  EXPECT_EQ(Run(Quote(home_)), 0) << out_ << err_;
  fd = ::open((home_ / "DISKLORE.DB1").c_str(), O_RDONLY);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

TEST_F(DiskloreCheck, RebuildKeepsTheOldIndexesAsBak) {
  Poke("DISKLORE.DX2", 2719, 47);
  const std::string damaged = ReadFile(home_ / "DISKLORE.DX2");
  // DX2 and DX3 have the same key length and are identical when empty, so the untouched DX3 serves
  // as the reference for the rebuilt DX2.
  const std::string sound = ReadFile(home_ / "DISKLORE.DX3");
  EXPECT_EQ(Run("--rebuild " + Quote(home_)), 0) << out_ << err_;
  EXPECT_NE(out_.find("Rebuild: DISKLORE.DX2 made anew, the old one kept as DISKLORE.DX2.bak"),
            std::string::npos)
      << out_;
  EXPECT_EQ(ReadFile(home_ / "DISKLORE.DX2.bak"), damaged);
  // An empty catalogue's indexes come back byte for byte as they were made.
  EXPECT_EQ(ReadFile(home_ / "DISKLORE.DX2"), sound);
  EXPECT_EQ(Run(Quote(home_)), 0) << out_;
}

}  // namespace
}  // namespace disklore

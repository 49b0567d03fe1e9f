// Why a drive is not ready, as the user is told it: one row per kind of drive value, the
// reason the drive layer gives, the drives it remembers as not ready, and the line the
// program's end writes on stderr.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../support/fat_builder.h"
#include "platform/dos.h"
#include "platform/platform_state.h"
#include "platform/scripted_backend.h"

namespace disklore::testing {
namespace {

namespace fs = std::filesystem;

class DriveProblems : public ::testing::Test {
 protected:
  ScriptedBackend backend;
  std::string work;
  void SetUp() override {
    char pattern[] = "/tmp/disklore_driveproblem_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    work = pattern;
    ResetPlatformState();
    InitDosLayer(work);
  }
  void TearDown() override {
    chmod((work + "/locked.img").c_str(), 0644);
    fs::remove_all(work);
  }
  void Write(const std::string& name, const std::string& data) {
    std::ofstream(work + "/" + name, std::ios::binary) << data;
  }
};

TEST_F(DriveProblems, EachKindOfDriveValueGivesItsOwnReason) {
  FatBuilder b;
  b.Sample();
  Write("good.img", std::string(b.bytes.begin(), b.bytes.end()));
  Write("empty.img", "");
  std::string noise(1474560, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 7919 >> 3);
  Write("noise.img", noise);
  Write("services", "tcpmux 1/tcp\necho 7/tcp\necho 7/udp\n");
  Write("locked.img", std::string(b.bytes.begin(), b.bytes.end()));
  chmod((work + "/locked.img").c_str(), 0);
  fs::create_directories(work + "/folder");
  ASSERT_EQ(mkfifo((work + "/fifo").c_str(), 0644), 0);
  bool root = geteuid() == 0;  // reads whatever the permission bits say

  struct Case {
    const char* value;  // below the work directory; null: unset
    const char* reason;
  } cases[] = {
      {nullptr, "not set"},
      {"good.img", ""},
      {"folder", ""},
      {"missing.img", "no such file or directory"},
      {"good.img/inside", "a part of the path is not a directory"},
      {"empty.img", "empty file"},
      {"noise.img", "not a FAT volume"},
      {"services", "not a FAT volume"},
      {"fifo", "not a directory, image file or block device"},
      {"locked.img", root ? "" : "permission denied"},
  };
  for (const Case& c : cases) {
    std::string value = c.value ? work + "/" + c.value : "";
    SetDriveRoot('A', value);
    DriveProblem p = DosDriveProblem(1);
    EXPECT_EQ(p.reason, c.reason) << value;
    EXPECT_EQ(p.variable, "DISKLORE_DRIVE_A");
    EXPECT_EQ(p.value, value);
    EXPECT_EQ(p.letter, 'A');
    // The reason agrees with what the drive does.
    EXPECT_EQ(DosChDir("A:\\") == DosOk, p.reason.empty()) << value;
    DosChDir("C:\\");
  }
  SetDriveRoot('B', work + "/missing.img");
  EXPECT_EQ(DriveProblemText(DosDriveProblem(2)),
            "DISKLORE_DRIVE_B=" + work + "/missing.img: no such file or directory");
  SetDriveRoot('B', "");
  EXPECT_EQ(DriveProblemText(DosDriveProblem(2)), "DISKLORE_DRIVE_B is not set");
}

TEST_F(DriveProblems, TheDrivesFoundNotReadyAreRememberedWithTheirReasonThen) {
  Write("empty.img", "");
  SetDriveRoot('A', work + "/empty.img");
  SetDriveRoot('B', work);
  EXPECT_TRUE(DriveProblemsMet().empty());
  EXPECT_EQ(DosChDir("B:\\"), DosOk);
  EXPECT_NE(DosChDir("A:\\"), DosOk);
  EXPECT_NE(DosChDir("D:\\"), DosOk);
  // What was wrong then is told, even when the file has changed since.
  FatBuilder b;
  b.Sample();
  Write("empty.img", std::string(b.bytes.begin(), b.bytes.end()));
  std::vector<DriveProblem> met = DriveProblemsMet();
  ASSERT_EQ(met.size(), 2u);
  EXPECT_EQ(met[0].letter, 'A');
  EXPECT_EQ(met[0].reason, "empty file");
  EXPECT_EQ(met[1].letter, 'D');
  EXPECT_EQ(met[1].reason, "not set");
  EXPECT_EQ(DosDriveProblem(1).reason, "");
}

// The program's end, in a child process: one line on stderr for each drive found not ready.
TEST_F(DriveProblems, TheEndOfTheProgramNamesEachDriveThatWasNotReady) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    SetDriveRoot('A', work + "/nowhere");
    SetDriveRoot('B', work);
    ReportDriveProblemsAtExit();
    DosChDir("A:\\");
    DosChDir("B:\\");
    std::exit(0);
  }
  close(fds[1]);
  std::string err;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) err.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(err, "disklore: drive A: was not ready: DISKLORE_DRIVE_A=" + work +
                     "/nowhere: no such file or directory\n");
}

}  // namespace
}  // namespace disklore::testing

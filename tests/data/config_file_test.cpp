/*
 * Checks how the global Config travels to and from DISKLORE.CFG, a record of 2520 bytes, and what
 * happens when the file is missing, cut short, too long or damaged. Writes go through
 * WriteConfiguration and are judged by the bytes on disk. Loads go through LoadExitCode, often
 * from an image built by EncodeConfigRecord and then altered. IoStatus and Program.DebugMode are
 * shared by the whole process, so SetUp sets them again and gives each test a temporary home of
 * its own.
 */
#include "data/config_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../support/catalogue_home.h"
#include "common/byte_buffer.h"
#include "data/data_state.h"
#include "data/fatal_errors.h"
#include "data/package_record.h"
#include "data/run_state.h"
#include "platform/dos.h"
#include "platform/scripted_backend.h"

namespace disklore {
namespace {

class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataState();
    dir_ = testing_support::MakeTempDir("cfg");
    // A fatal failure here makes GoogleTest skip the test body, so no test goes on to use
    // /DISKLORE.CFG in the root directory, which is what CfgPath would give for an empty dir_.
    ASSERT_FALSE(dir_.empty());
    testing_support::UseCatalogueHome(dir_);
    IoStatus = 0;
    Program.DebugMode = false;
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0700);
    std::filesystem::remove_all(dir_);
  }

  std::string CfgPath() const { return dir_ + "/DISKLORE.CFG"; }
  std::string ReadCfg() const {
    std::ifstream in(CfgPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteCfg(const std::string& bytes) const {
    std::ofstream(CfgPath(), std::ios::binary | std::ios::trunc) << bytes;
  }
  // Runs LoadConfiguration and returns the exit code it ended the program with (-1: it
  // returned normally).
  int LoadExitCode() {
    ScriptedBackend backend;
    try {
      RunWithFatalScreens(LoadConfiguration);
    } catch (const ProgramEnded& ended) {
      return ended.code;
    }
    return -1;
  }

  static ConfigRecord SampleRecord() {
    ConfigRecord r;
    r.PointerChar = 0x18;
    r.CursorStart = 6;
    r.CursorEnd = 7;
    r.BeeperTone = -440;  // negative: silent, and shows the sign is kept
    r.HelpLevel = 1;
    r.Reserved8 = 0x5A;
    // The literal is split because an E straight after \x1B would be read as one more hex digit of
    // the escape.
    r.PrinterCode =
        "\x1B"
        "E";
    r.NewEntry = BlankNewEntryRecord();
    r.NewEntry.PackageName = "Archiver";
    r.NewEntry.Stamp = 0x1E5A6000;
    // The product wraps at 256, so 37 * 7 = 259 is stored as 3. Neighbouring bytes differ, which
    // lets a block shifted by one byte show up.
    for (std::size_t i = 0; i < r.Reserved.size(); ++i) r.Reserved[i] = uint8_t(i * 7);
    r.FormFeed = 1;
    return r;
  }

  std::string dir_;
};

TEST_F(ConfigFile, WriteLaysOutEveryFieldAtItsOffset) {
  Config = SampleRecord();
  WriteConfiguration();
  std::string file = ReadCfg();
  // 40 bytes up to the entry, 229 for the entry, 2051 reserved, 1 for the form feed and 199 of
  // filler make 2520.
  ASSERT_EQ(file.size(), 2520u);
  const auto* p = reinterpret_cast<const uint8_t*>(file.data());
  EXPECT_EQ(p[0], 0x18);
  EXPECT_EQ(p[1], 6);
  EXPECT_EQ(p[2], 7);
  EXPECT_EQ(GetI32(p, 3), -440);
  EXPECT_EQ(p[7], 1);
  EXPECT_EQ(p[8], 0x5A);
  // The printer code is stored padded with blanks to its full 30 characters.
  EXPECT_EQ(p[9], 30);
  EXPECT_EQ(file.substr(10, 30),
            "\x1B"
            "E" +
                std::string(28, ' '));
  uint8_t entry[PackageRecordSize];
  EncodePackageRecord(SampleRecord().NewEntry, entry);
  EXPECT_EQ(file.substr(40, 229), std::string(reinterpret_cast<char*>(entry), 229));
  for (std::size_t i = 0; i < 2051; ++i) ASSERT_EQ(p[269 + i], uint8_t(i * 7)) << "reserved " << i;
  EXPECT_EQ(p[2320], 1);
  for (std::size_t i = 2321; i < 2520; ++i) ASSERT_LE(p[i], 254) << "filler " << i;
}

TEST_F(ConfigFile, RoundTripDropsPaddingOfPrinterCodeAndKeepsTheRest) {
  Config = SampleRecord();
  Config.PrinterCode =
      "\x1B"
      "(s12H  ";  // trailing blanks given by the user
  WriteConfiguration();
  // Config is emptied first, so the values checked below can only have come from the file.
  Config = ConfigRecord{};
  Program.DebugMode = true;
  EXPECT_EQ(LoadExitCode(), -1);
  EXPECT_EQ(IoStatus, 0);
  // In the file the user's own trailing blanks look just like padding, so 8 characters go out as
  // 30 and come back as 6.
  EXPECT_EQ(Config.PrinterCode,
            "\x1B"
            "(s12H");
  EXPECT_EQ(Config.BeeperTone, -440);
  EXPECT_EQ(Config.CursorStart, 6);
  EXPECT_EQ(Config.CursorEnd, 7);
  EXPECT_EQ(Config.FormFeed, 1);
  EXPECT_EQ(Config.NewEntry.PackageName, "Archiver");
  EXPECT_EQ(Config.NewEntry.Stamp, 0x1E5A6000);
  EXPECT_EQ(Config.Reserved, SampleRecord().Reserved);
  EXPECT_NE(ScriptedBackend::Dump().find("Configuration file loaded"), std::string::npos);
}

TEST_F(ConfigFile, TwoWritesDifferOnlyInTheFiller) {
  Config = SampleRecord();
  WriteConfiguration();
  std::string first = ReadCfg();
  WriteConfiguration();
  std::string second = ReadCfg();
  ASSERT_EQ(first.size(), 2520u);
  ASSERT_EQ(second.size(), 2520u);
  EXPECT_EQ(first.substr(0, 2321), second.substr(0, 2321));
  EXPECT_NE(first.substr(2321), second.substr(2321));
  // A write leaves the code in memory as the user sees it, without the file's padding.
  EXPECT_EQ(Config.PrinterCode,
            "\x1B"
            "E");
}

// The value 2 matters here: a test for 1, or for the lowest bit, would take it as off.
TEST_F(ConfigFile, HelpLevelIsOnForAnyNonZeroByte) {
  struct Case {
    uint8_t byte;
    bool on;
  } cases[] = {{0, false}, {1, true}, {2, true}, {255, true}};
  for (const Case& c : cases) {
    std::string image = EncodeConfigRecord(SampleRecord());
    image[7] = char(c.byte);
    WriteCfg(image);
    ASSERT_EQ(LoadExitCode(), -1);
    EXPECT_EQ(HelpLevelOn(), c.on) << "help level byte " << int(c.byte);
  }
}

// Both kinds of failure end with exit code 1, and IoStatus tells them apart: 2 for no file, 100
// for fewer than 2520 bytes. A size of -1 means no file is written.
TEST_F(ConfigFile, MissingOrShortFileIsFatalWithItsCode) {
  struct Case {
    const char* what;
    long size;
    uint16_t status;
  } cases[] = {
      {"missing", -1, 2}, {"empty", 0, 100}, {"one byte short", 2519, 100}, {"half", 1260, 100}};
  for (const Case& c : cases) {
    std::filesystem::remove(CfgPath());
    if (c.size >= 0) WriteCfg(EncodeConfigRecord(SampleRecord()).substr(0, std::size_t(c.size)));
    IoStatus = 0;
    EXPECT_EQ(LoadExitCode(), 1) << c.what;
    EXPECT_EQ(IoStatus, c.status) << c.what;
    std::string screen = ScriptedBackend::Dump();
    EXPECT_NE(screen.find("DISKLORE.CFG"), std::string::npos) << c.what << "\n" << screen;
  }
}

TEST_F(ConfigFile, LongerFileIsReadByItsFirstRecord) {
  std::string image = EncodeConfigRecord(SampleRecord()) + std::string(480, '\x7E');
  WriteCfg(image);
  ASSERT_EQ(LoadExitCode(), -1);
  EXPECT_EQ(IoStatus, 0);
  EXPECT_EQ(Config.BeeperTone, -440);
  EXPECT_EQ(Config.FormFeed, 1);
}

TEST_F(ConfigFile, DamagedPrinterCodeLengthStaysInsideItsField) {
  std::string image = EncodeConfigRecord(SampleRecord());
  // Taken at its word, a length of 200 would run from offset 10 far into the entry, which starts
  // at 40.
  image[9] = char(200);
  WriteCfg(image);
  ASSERT_EQ(LoadExitCode(), -1);
  EXPECT_LE(Config.PrinterCode.size(), 30u);
}

// A write that fails must leave the previous file whole: a home that cannot be written (root
// ignores permissions, so the child drops them) and a write that stops partway, as on a full
// disk (a file size limit makes the write fail after 1000 bytes).
TEST_F(ConfigFile, FailedWriteLeavesThePreviousFile) {
  Config = SampleRecord();
  WriteConfiguration();
  const std::string before = ReadCfg();
  ASSERT_EQ(before.size(), 2520u);
  enum class Failure { ReadOnlyHome, StopsPartway };
  for (Failure failure : {Failure::ReadOnlyHome, Failure::StopsPartway}) {
    SCOPED_TRACE(failure == Failure::ReadOnlyHome ? "read-only home" : "stops partway");
    ASSERT_EQ(chmod(dir_.c_str(), failure == Failure::ReadOnlyHome ? 0555 : 0755), 0);
    Config.BeeperTone = 1234;
    // Dropped rights and a lowered hard limit cannot be taken back by an ordinary process, so each
    // failure is set up in a child.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (failure == Failure::ReadOnlyHome) {
        // The group goes first, as the process may no longer change it once it has given up root.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
      } else {
        // By default this signal would kill the child at the limit; ignored, it lets the write
        // fail with an error instead.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
      }
      WriteConfiguration();
      // Returning would let the child run on into TearDown and delete the parent's directory.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the write crashed or the failure could not be set up";
    EXPECT_EQ(ReadCfg(), before);
    // Nothing else was left behind in the home directory either.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_)) (void)e, ++files;
    EXPECT_EQ(files, 1);
  }
}

}  // namespace
}  // namespace disklore

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/printer.h"

namespace disklore {
namespace {

namespace fs = std::filesystem;

class HostPrinter : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char name[] = "/tmp/lptXXXXXX";
    char* made = mkdtemp(name);
    ASSERT_NE(made, nullptr);
    dir = made;
  }
  void TearDown() override {
    HostPrinterAbandonJob();
    unsetenv("DISKLORE_PRINTER");
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The whole of bytes, waiting while the printer takes them; false when it failed.
  static bool HostPrinterWrite(std::string_view bytes) {
    while (!bytes.empty()) {
      std::size_t taken = 0;
      if (!disklore::HostPrinterWrite(bytes, taken)) return false;
      bytes.remove_prefix(taken);
      if (!bytes.empty()) HostPrinterWait(10);
    }
    return true;
  }
  // Ends the job, waiting for the command; true when it took the job.
  static bool HostPrinterClose() {
    std::size_t unread = 0;
    PrinterEnd end;
    while ((end = HostPrinterEndJob(unread)) == PrinterEnd::Busy) HostPrinterWait(10);
    return end == PrinterEnd::Done;
  }
  static void Use(const std::string& target) { setenv("DISKLORE_PRINTER", target.c_str(), 1); }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(HostPrinter, StatusTellsReadyFromNotConnectedAndChangesNothing) {
  std::ofstream(dir + "/EXISTS.PRN") << "kept";
  fs::create_directory(dir + "/ADIR");
  ASSERT_EQ(mkfifo((dir + "/FIFO").c_str(), 0644), 0);
  struct Case {
    std::string target;
    uint8_t status;
  } cases[] = {
      {dir + "/EXISTS.PRN", PrinterReady},
      {dir + "/NEW.PRN", PrinterReady},  // could be made: ready, but not made yet
      {dir + "/NODIR/NEW.PRN", PrinterNotConnected},
      {dir + "/ADIR", PrinterNotConnected},
      {dir + "/FIFO", PrinterNotConnected},  // nobody reads it: answered at once
      {"|cat", PrinterReady},
      {"|/bin/cat -u", PrinterReady},
      {"|disklore-no-such-command", PrinterNotConnected},
      {"|", PrinterNotConnected},
  };
  for (const Case& c : cases) {
    Use(c.target);
    EXPECT_EQ(HostPrinterStatus(), c.status) << c.target;
  }
  EXPECT_FALSE(fs::exists(dir + "/NEW.PRN"));
  EXPECT_EQ(Slurp(dir + "/EXISTS.PRN"), "kept");
}

TEST_F(HostPrinter, OutputGoesToTheFileOrStraightToTheCommand) {
  // A file is appended to, never truncated.
  std::ofstream(dir + "/LPT1.PRN") << "before|";
  Use(dir + "/LPT1.PRN");
  EXPECT_TRUE(HostPrinterWrite("line one\r\n"));
  EXPECT_TRUE(HostPrinterWrite("\f"));
  HostPrinterClose();
  EXPECT_EQ(Slurp(dir + "/LPT1.PRN"), "before|line one\r\n\f");

  // The command gets its arguments as they stand: no shell splits on ";" or expands "$".
  std::string odd = dir + "/out;$HOME*";
  Use("|tee " + odd);
  EXPECT_TRUE(HostPrinterWrite("to the command"));
  HostPrinterClose();
  EXPECT_EQ(Slurp(odd), "to the command");
}

TEST_F(HostPrinter, OneJobIsOneCommandAndItsEndTellsWhetherTheCommandTookIt) {
  // Each run of the command adds END after what it was given.
  std::string out = dir + "/JOBS";
  Use("|sh -c cat>>" + out + ";echo${IFS}END>>" + out);
  EXPECT_TRUE(HostPrinterWrite("a"));
  EXPECT_TRUE(HostPrinterWrite("b"));
  EXPECT_TRUE(HostPrinterClose());
  EXPECT_TRUE(HostPrinterWrite("c"));
  EXPECT_TRUE(HostPrinterClose());
  EXPECT_EQ(Slurp(out), "abEND\ncEND\n");
  EXPECT_TRUE(HostPrinterClose()) << "no job open: nothing to fail";

  Use("|sh -c cat>/dev/null;exit${IFS}3");  // took the bytes but refused the job
  EXPECT_TRUE(HostPrinterWrite("x"));
  EXPECT_FALSE(HostPrinterClose());
  Use("|disklore-no-such-command");
  EXPECT_FALSE(HostPrinterWrite("x"));
  EXPECT_FALSE(HostPrinterClose());
  Use(dir + "/LPT1.PRN");
  EXPECT_TRUE(HostPrinterWrite("to a file"));
  EXPECT_TRUE(HostPrinterClose());
}

TEST_F(HostPrinter, ACommandThatEndedIsStartedAfreshAndRunsWithDefaultSignals) {
  // The program itself ignores these two; the print command must not inherit that.
  signal(SIGINT, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  Use("|true");
  while (HostPrinterWrite("x")) {
  }  // until the pipe reports that the command has gone
  EXPECT_FALSE(HostPrinterClose());

  std::string out = dir + "/SIGNALS";
  Use("|sh -c grep${IFS}SigIgn${IFS}/proc/self/status>" + out);
  HostPrinterWrite("next job");  // the command reads none of it; what counts is that it ran
  HostPrinterClose();
  std::string line = Slurp(out);
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGINT - 1)), 0u);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

TEST_F(HostPrinter, APrinterThatTakesNothingNeverBlocksAndAStoppedJobLeavesNothing) {
  // A command that never reads: the pipe fills, and a write takes what fits and returns.
  Use("|sleep 1000");
  const std::string page(1 << 20, 'p');
  std::size_t taken = 0;
  ASSERT_TRUE(disklore::HostPrinterWrite(page, taken));
  EXPECT_LT(taken, page.size());
  std::size_t more = 0;
  ASSERT_TRUE(disklore::HostPrinterWrite(page, more));
  EXPECT_EQ(more, 0u) << "a full pipe takes nothing";
  std::size_t unread = 0;
  EXPECT_EQ(HostPrinterEndJob(unread), PrinterEnd::Busy);
  EXPECT_EQ(unread, taken);
  HostPrinterAbandonJob();
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "the command was ended and waited for";
  EXPECT_EQ(errno, ECHILD);

  // A file: the job that was stopped is cut back to what the file held before it.
  std::ofstream(dir + "/LPT1.PRN") << "before|";
  Use(dir + "/LPT1.PRN");
  EXPECT_TRUE(HostPrinterWrite("half a job"));
  HostPrinterAbandonJob();
  EXPECT_EQ(Slurp(dir + "/LPT1.PRN"), "before|");
  EXPECT_TRUE(HostPrinterWrite("whole job"));
  EXPECT_TRUE(HostPrinterClose());
  EXPECT_EQ(Slurp(dir + "/LPT1.PRN"), "before|whole job");
}

}  // namespace
}  // namespace disklore

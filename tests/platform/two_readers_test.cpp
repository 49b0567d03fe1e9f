// Two threads reading a catalogue's files at once, each through DOS handles of its own, as the
// tools' two readers do: every byte read is the file's, and the memory budget loses no booking.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/platform_state.h"

namespace disklore {
namespace {

namespace fs = std::filesystem;

// Drive C: on a new host directory holding folders of files whose bytes tell which file and
// which offset they are; folders with long host names are reached through their aliases.
class TwoReaders : public ::testing::Test {
 protected:
  static constexpr int Folders = 4, FilesPerFolder = 12, FileBytes = 3000;
  std::string home;

  void SetUp() override {
    char name[] = "/tmp/tworeadXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    home = name;
    for (int d = 0; d < Folders; ++d) {
      fs::create_directories(home + "/" + HostFolder(d));
      for (int f = 0; f < FilesPerFolder; ++f)
        std::ofstream(home + "/" + HostFolder(d) + "/" + HostFile(f), std::ios::binary)
            << Contents(d, f);
    }
    ResetPlatformState();
    InitDosLayer(home);
  }
  void TearDown() override {
    ResetPlatformState();
    fs::remove_all(home);
  }

  static std::string HostFolder(int d) { return "folder with a long name " + std::to_string(d); }
  static std::string HostFile(int f) { return "F" + std::to_string(f) + ".DAT"; }
  static std::string Contents(int d, int f) {
    std::string s(FileBytes, '\0');
    for (int i = 0; i < FileBytes; ++i) s[i] = static_cast<char>('A' + (d * 31 + f * 7 + i) % 26);
    return s;
  }
  // The DOS path of a file, its folder named by the alias DOS shows for it.
  static std::string DosPathOf(const std::vector<std::string>& aliases, int d, int f) {
    return "C:\\" + aliases[d] + "\\" + HostFile(f);
  }
};

TEST_F(TwoReaders, ReadTheirOwnFilesAtOnceThroughTheirOwnHandles) {
  std::vector<std::string> aliases;
  DosSearchRec rec;
  for (uint16_t code = DosFindFirst("C:\\*.*", AttrDirectory, rec); code == DosOk;
       code = DosFindNext(rec))
    aliases.push_back(rec.name);
  ASSERT_EQ(aliases.size(), static_cast<std::size_t>(Folders));
  std::vector<int> folderOf(Folders);  // which host folder each alias names
  for (int d = 0; d < Folders; ++d) {
    std::string host;
    ASSERT_EQ(DosHostPath("C:\\" + aliases[d], host), DosOk);
    folderOf[d] = host.back() - '0';
  }

  const int64_t budget = MemAvail();
  auto reader = [&](int seed, std::vector<std::string>& faults) {
    for (int round = 0; round < 60; ++round) {
      int d = (seed + round) % Folders, f = (seed * 5 + round * 3) % FilesPerFolder;
      std::string want = Contents(folderOf[d], f);
      if (!MemAllocate(4096)) faults.push_back("no memory");
      DosFile file;
      int64_t size = 0;
      std::size_t got = 0;
      std::string head(100, '\0'), tail(FileBytes / 2, '\0');
      std::string where = DosPathOf(aliases, d, f);
      if (DosOpen(file, where, DosAccess::Read) != DosOk) {
        faults.push_back("open " + where);
      } else if (DosFileSize(file, size) != DosOk || size != FileBytes) {
        faults.push_back("size " + where);
      } else if (DosRead(file, head.data(), head.size(), got) != DosOk || got != head.size() ||
                 head != want.substr(0, head.size())) {
        faults.push_back("head " + where);
      } else if (DosSeek(file, FileBytes / 2) != DosOk ||
                 DosRead(file, tail.data(), tail.size(), got) != DosOk || got != tail.size() ||
                 tail != want.substr(FileBytes / 2)) {
        faults.push_back("tail " + where);
      }
      if (file.IsOpen() && DosClose(file) != DosOk) faults.push_back("close " + where);
      MemRelease(4096);
    }
  };
  std::vector<std::string> faultsOne, faultsTwo;
  std::thread one(reader, 1, std::ref(faultsOne)), two(reader, 2, std::ref(faultsTwo));
  one.join();
  two.join();
  EXPECT_TRUE(faultsOne.empty()) << faultsOne.front();
  EXPECT_TRUE(faultsTwo.empty()) << faultsTwo.front();
  EXPECT_EQ(MemAvail(), budget);
  EXPECT_TRUE(DriveProblemsMet().empty());
}

// Many bookings from two threads against a budget that holds them all: none is lost or
// counted twice, and one that does not fit is refused without touching the figure.
TEST_F(TwoReaders, BookTheMemoryBudgetAtOnceWithoutLosingABooking) {
  SetMemoryBudget(1000000);
  auto booker = [] {
    for (int i = 0; i < 20000; ++i) {
      ASSERT_TRUE(MemAllocate(7));
      MemRelease(7);
      ASSERT_FALSE(MemAllocate(2000000));
    }
  };
  std::thread one(booker), two(booker);
  one.join();
  two.join();
  EXPECT_EQ(MemAvail(), 1000000);
}

}  // namespace
}  // namespace disklore

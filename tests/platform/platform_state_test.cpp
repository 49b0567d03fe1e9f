// The platform's records put back by their resets: whatever a test left behind, the next
// starts from what a program starts from.
#include "platform/platform_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/file_layer.h"
#include "platform/keyboard.h"
#include "platform/media_formats.h"
#include "platform/memory_budget.h"
#include "platform/mouse_driver.h"
#include "platform/scripted_backend.h"
#include "platform/video.h"

namespace disklore {
namespace {

namespace fs = std::filesystem;

// These two stubs only give SetStopDeferral and UseMediaDecoders something to hold.
bool NeverDeferred() { return false; }
uint16_t NoUnpack(int, const std::string&, MediumBytes&, std::string&) { return DosGeneralFailure; }

TEST(PlatformState, ResetPutsEveryRecordBackAsAtTheStart) {
  // Constructing the backend is enough to install it: no SetBackend call follows, yet
  // CurrentBackend returns it below.
  ScriptedBackend backend;
  // mkdtemp overwrites the six X's in place, so this must be a writable array, copied to home only
  // after the call.
  char pattern[] = "/tmp/disklore_state_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string home = pattern;
  fs::create_directories(home + "/SUB");
  std::ofstream(home + "/IMAGE.IMG") << "not a volume";

  // Everything a run changes, changed.
  InitDosLayer(home);
  SetDriveRoot('A', home + "/IMAGE.IMG");
  DosSearchRec rec;
  EXPECT_NE(DosFindFirst("A:\\*.*", AttrAnyFile, rec), DosOk);  // mounts, and fails
  SetDriveRoot('B', home + "/gone");
  EXPECT_EQ(DosFileExists("B:\\X"), DosInvalidDrive);  // met as not ready
  ASSERT_EQ(DosChDir("C:\\SUB"), DosOk);
  DosSetVerify(true);
  SetUnpackLimit(1 << 20);
  UseMediaDecoders({NoUnpack, nullptr});
  ASSERT_TRUE(MemAllocate(1000));
  // Only the address is handed over, so the reset has to drop it before this local is destroyed.
  FileLayer layer;
  SetFileLayer(&layer);
  SetStopDeferral(NeverDeferred);
  // One key left unread, so the buffer is not already empty when the reset runs.
  PushBiosKey({'x', 45});
  SetVideoMode(MonochromeMode);
  SetMonochromeDisplay(true);
  VideoMemory[0] = Cell{'A', 0x4F};
  ConsoleWindow(10, 5, 20, 8);
  SetCursorShape(0x20, 0);
  MouseDriver.installed = true;
  // Shows that the failures on A and B were recorded; otherwise the check for an empty list after
  // the reset would prove nothing.
  ASSERT_FALSE(DriveProblemsMet().empty());

  ResetPlatformState();

  for (char letter : {'A', 'B', 'C', 'D'}) EXPECT_EQ(DriveRoot(letter), "") << letter;
  // Drives count from 1 for A, so 3 is C.
  EXPECT_EQ(DosGetCurrentDrive(), 3);
  std::string dir;
  // Drive 0 means the current drive, as in DOS. That is C, whose root is now empty, hence the
  // invalid drive.
  EXPECT_EQ(DosGetCurrentDir(0, dir), DosInvalidDrive);
  EXPECT_FALSE(DosGetVerify());
  EXPECT_TRUE(DriveProblemsMet().empty());
  EXPECT_EQ(DosSkippedEntries(), 0u);
  EXPECT_EQ(UnpackLimit(), DefaultUnpackLimit);
  EXPECT_EQ(MediaDecodersInUse().unpack, nullptr);
  EXPECT_EQ(MemAvail(), DefaultMemoryBudget);
  // Compares addresses: the host layer itself must be back, not one that merely behaves like it.
  EXPECT_EQ(&Files(), &HostFiles());
  EXPECT_TRUE(KeyboardBufferEmpty());
  EXPECT_EQ(GetVideoMode(), 3);
  EXPECT_FALSE(MonochromeDisplay());
  EXPECT_EQ(VideoMemory[0], Cell{});
  EXPECT_EQ(Console.left, 1);
  EXPECT_EQ(Console.bottom, ScreenRows);
  EXPECT_TRUE(CursorVisible());
  EXPECT_FALSE(MouseDriver.installed);
  // The test's backend stays installed until it goes or ResetBackend takes it away.
  EXPECT_EQ(&CurrentBackend(), &backend);
  ResetBackend();
  EXPECT_NE(&CurrentBackend(), &backend);
  fs::remove_all(home);
}

}  // namespace
}  // namespace disklore

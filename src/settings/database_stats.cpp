/*
 * Works out how much of the home drive is in use and how many more records it could hold, and
 * shows the figures in a settings window. DatabaseStatsLines gathers and formats everything
 * without touching the screen, and ShowDatabaseStats only prints the lines and waits. The
 * catalogue must be open, since record counts and index sizes come from it.
 */
#include "settings/database_stats.h"

#include <algorithm>
#include <cmath>

#include "common/fixed_text.h"
#include "data/package_record.h"
#include "data/run_state.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "screen/current_list.h"
#include "screen/dialogs.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"
#include "settings/misc_settings.h"
#include "store/package_store.h"

namespace disklore {

namespace {
constexpr std::size_t CountWidth = 10;
constexpr int64_t BytesPerKb = 1000;
}  // namespace

std::string FormatCount(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is still to come. For 1234567 that is
    // before the 2, with six left, and before the 5, with three left. The test on i keeps a comma
    // from leading a number such as 123456.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  if (value < 0) text = "-" + text;
  return PadLeft(text, CountWidth);
}

std::vector<std::string> DatabaseStatsLines() {
  std::string drive = Program.HomeDir.substr(0, 2);
  // Drives are numbered from 1, so "C:" gives 3. An empty home directory gives 0, which DOS takes
  // as the current drive.
  uint8_t driveNumber = drive.empty() ? 0 : static_cast<uint8_t>(UpperChar(drive[0]) - 'A' + 1);
  // A drive that cannot be asked counts as empty rather than as negative space.
  int64_t size = std::max<int64_t>(DosDiskSize(driveNumber), 0);
  int64_t free = std::max<int64_t>(DosDiskFree(driveNumber), 0);
  // Only the category and file-name indexes are counted, as they always have been.
  int64_t indexBytes = IndexFileSize(Catalogue().CategoryIndex, CategoryKeyLength) +
                       IndexFileSize(Catalogue().FileIndex, ListKeyLength);
  int64_t recordBytes = int64_t{PackageRecordSize} * RecordCount(Catalogue().PackageFile) +
                        int64_t{TextRecordSize} * RecordCount(Catalogue().TextFile);
  int64_t total = indexBytes + recordBytes;
  int64_t n = EntryCount(EntrySource::Catalogue);
  // Whole-number division. A total of 10,000 bytes in 40 records averages 250, and 1,000,000 free
  // bytes then have room for 4,000 more. Both tests for zero are needed: no records would divide
  // by zero here, and an average rounded down to 0 would do so in the next line.
  int64_t average = n > 0 ? total / n : 0;
  int64_t capacity = n > 0 && Catalogue().DiskSpaceOk && average > 0 ? free / average : 0;
  // The used share, rounded to the nearest whole number: size 200 and free 50 give 75. A drive of
  // unknown size shows 0.
  long percent =
      size > 0 ? std::lround((1.0 - static_cast<double>(free) / static_cast<double>(size)) * 100.0)
               : 0;

  std::vector<std::string> lines;
  lines.push_back("   Disk Drive  " + drive);
  lines.push_back("   Disk Size             " + FormatCount(size / BytesPerKb) + " kb");
  lines.push_back("   Disk Space Avaialble  " + FormatCount(free / BytesPerKb) + " kb");
  lines.push_back("   Percent full          " + NumberText(percent, CountWidth) + "%");
  lines.push_back("   Number of Records     " + FormatCount(n));
  lines.push_back("   Total Database Size   " + FormatCount(total) + " bytes");
  lines.push_back("   Average Record Size   " + FormatCount(average) + " bytes");
  if (n > 0)
    lines.push_back("   Additional Capacity   " + FormatCount(capacity) + " Records");
  else
    lines.push_back("   Additional Capacity       A whole bunch !");
  return lines;
}

void ShowDatabaseStats() {
  PushScreen();
  SettingsWindow(" Database Stats ");
  SetClearAttr(Palette[PalWindowText]);
  GotoXY(1, 1);
  for (const std::string& line : DatabaseStatsLines()) ConsoleWriteLn(line);
  // The clear attribute is set back to 0 before the wait, so the window's colour does not carry
  // over into later clearing.
  SetClearAttr(0);
  PressAnyKey();
  PopScreen();
}

}  // namespace disklore

// The user's settings: DISKLORE.CFG in the home directory, read once at start-up into Config
// and written back whole by Save & Continue and Save & Quit. Besides the settings it carries
// the entry form's working copy of a new entry, so a new entry starts from the last one.
//
// File layout, exactly ConfigRecordSize bytes, little-endian:
//    0    1  mouse pointer character       1    1  cursor start line
//    2    1  cursor end line               3    4  beeper tone (int32 Hz; <= 0 silent)
//    7    1  help level (0 OFF, else ON)   8    1  reserved
//    9   31  printer control code (length byte + 30 characters, blank padded)
//   40  229  new-entry record (a PackageRecord image)
//  269 2051  reserved, written back as read
// 2320    1  form feed (0 OFF, 1 ON)
// 2321  199  filler: pseudo-random bytes 0..254, new on every write, never read
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "data/package_record.h"

namespace disklore {

constexpr std::size_t ConfigRecordSize = 2520;
constexpr std::size_t PrinterCodeLength = 30;
constexpr std::size_t NewEntrySize = PackageRecordSize;
constexpr std::size_t ConfigReservedSize = 2051;
constexpr std::size_t ConfigFillerSize = 199;

struct ConfigRecord {
  uint8_t PointerChar = 0;
  uint8_t CursorStart = 0;
  uint8_t CursorEnd = 0;
  int32_t BeeperTone = 0;
  uint8_t HelpLevel = 0;  // any non-zero value is ON
  uint8_t Reserved8 = 0;
  std::string PrinterCode;  // at most 30 characters; trailing blanks removed on load
  PackageRecord NewEntry;   // the entry form's working values for a new entry
  std::array<uint8_t, ConfigReservedSize> Reserved{};
  uint8_t FormFeed = 0;
  std::array<uint8_t, ConfigFillerSize> Filler{};
};

// The settings as the program holds them. A global of its own, not a field of a state record:
// it is the image of DISKLORE.CFG, read and written whole, and every layer from the screens
// up reads it (cursor shape, pointer, beeper, help level, printer code, the new entry) the
// way the file names it. ResetConfig puts it back as it is before the file is read.
extern ConfigRecord Config;

void ResetConfig();

inline bool HelpLevelOn() { return Config.HelpLevel != 0; }

// The file image of a record (PrinterCode padded with blanks; Filler as it stands) and back.
std::string EncodeConfigRecord(const ConfigRecord& record);
ConfigRecord DecodeConfigRecord(const std::string& image);  // image of at least 2520 bytes

// Reads HomeDir + "DISKLORE.CFG" into Config; a missing, unreadable or short file ends the
// program through FatalFileError("DISKLORE.CFG") with IoStatus holding the code.
void LoadConfiguration();
// Writes Config to HomeDir + "DISKLORE.CFG" with new filler bytes. The file is replaced
// atomically, so a failed write leaves the previous file intact; returns 0 or its error number.
uint16_t WriteConfiguration();

}  // namespace disklore

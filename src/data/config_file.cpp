#include "data/config_file.h"

#include <random>

#include "common/byte_buffer.h"
#include "common/fixed_text.h"
#include "data/fatal_errors.h"
#include "data/run_state.h"
#include "platform/dos.h"
#include "platform/video.h"

namespace disklore {

ConfigRecord Config;

void ResetConfig() { Config = ConfigRecord{}; }

namespace {

constexpr char ConfigFileName[] = "DISKLORE.CFG";

// Offsets in the file image.
constexpr std::size_t OffPointer = 0;
constexpr std::size_t OffCursorStart = 1;
constexpr std::size_t OffCursorEnd = 2;
constexpr std::size_t OffBeeper = 3;
constexpr std::size_t OffHelpLevel = 7;
constexpr std::size_t OffReserved8 = 8;
constexpr std::size_t OffPrinterCode = 9;
constexpr std::size_t OffNewEntry = 40;
constexpr std::size_t OffReserved = 269;
constexpr std::size_t OffFormFeed = 2320;
constexpr std::size_t OffFiller = 2321;
static_assert(OffFiller + ConfigFillerSize == ConfigRecordSize);
static_assert(OffNewEntry + NewEntrySize == OffReserved);
static_assert(OffReserved + ConfigReservedSize == OffFormFeed);

// What a read that gets less than a whole record reports (the run-time "read error").
constexpr uint16_t ShortReadStatus = 100;

}  // namespace

std::string EncodeConfigRecord(const ConfigRecord& record) {
  std::string image(ConfigRecordSize, '\0');
  auto* p = reinterpret_cast<uint8_t*>(image.data());
  PutU8(p, OffPointer, record.PointerChar);
  PutU8(p, OffCursorStart, record.CursorStart);
  PutU8(p, OffCursorEnd, record.CursorEnd);
  PutI32(p, OffBeeper, record.BeeperTone);
  PutU8(p, OffHelpLevel, record.HelpLevel);
  PutU8(p, OffReserved8, record.Reserved8);
  // Stored padded to its full width; the blanks come off again at load.
  PutPString(p, OffPrinterCode, PadTo(record.PrinterCode, PrinterCodeLength), PrinterCodeLength);
  EncodePackageRecord(record.NewEntry, p + OffNewEntry);
  for (std::size_t i = 0; i < ConfigReservedSize; ++i) p[OffReserved + i] = record.Reserved[i];
  PutU8(p, OffFormFeed, record.FormFeed);
  for (std::size_t i = 0; i < ConfigFillerSize; ++i) p[OffFiller + i] = record.Filler[i];
  return image;
}

ConfigRecord DecodeConfigRecord(const std::string& image) {
  ConfigRecord record;
  if (image.size() < ConfigRecordSize) return record;
  const auto* p = reinterpret_cast<const uint8_t*>(image.data());
  record.PointerChar = GetU8(p, OffPointer);
  record.CursorStart = GetU8(p, OffCursorStart);
  record.CursorEnd = GetU8(p, OffCursorEnd);
  record.BeeperTone = GetI32(p, OffBeeper);
  record.HelpLevel = GetU8(p, OffHelpLevel);
  record.Reserved8 = GetU8(p, OffReserved8);
  record.PrinterCode = GetPString(p, OffPrinterCode, PrinterCodeLength);
  record.NewEntry = DecodePackageRecord(p + OffNewEntry);
  for (std::size_t i = 0; i < ConfigReservedSize; ++i) record.Reserved[i] = p[OffReserved + i];
  record.FormFeed = GetU8(p, OffFormFeed);
  for (std::size_t i = 0; i < ConfigFillerSize; ++i) record.Filler[i] = p[OffFiller + i];
  return record;
}

void LoadConfiguration() {
  DosFile file;
  IoStatus = DosOpen(file, HomeFile(ConfigFileName), DosAccess::Read);
  if (IoStatus != 0) FatalFileError(ConfigFileName);

  // Only the first record counts; anything behind it is ignored.
  std::string image(ConfigRecordSize, '\0');
  std::size_t got = 0;
  IoStatus = DosRead(file, image.data(), ConfigRecordSize, got);
  if (IoStatus == 0 && got < ConfigRecordSize) IoStatus = ShortReadStatus;
  if (IoStatus != 0) {
    uint16_t status = IoStatus;
    DosClose(file);
    IoStatus = status;
    FatalFileError(ConfigFileName);
  }
  Config = DecodeConfigRecord(image);
  if (Program.DebugMode) ConsoleWriteLn("Configuration file loaded");
  Config.PrinterCode = TrimRight(Config.PrinterCode);
  DosClose(file);
}

uint16_t WriteConfiguration() {
  Config.PrinterCode = PadTo(Config.PrinterCode, PrinterCodeLength);
  // The filler only has to differ between writes: a generator of its own for each.
  std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> byteValue(0, 254);
  for (auto& b : Config.Filler) b = static_cast<uint8_t>(byteValue(generator));
  // Replaced as a whole: a failed write leaves the previous file, never a truncated one.
  uint16_t code = DosWriteFileAtomic(HomeFile(ConfigFileName), EncodeConfigRecord(Config));
  // The blanks are file padding only; the settings dialog works on the bare code.
  Config.PrinterCode = TrimRight(Config.PrinterCode);
  return code;
}

}  // namespace disklore

#include "store/catalogue_init.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "common/byte_buffer.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/package_record.h"

namespace disklore {

const std::vector<std::string> CatalogueHomeFiles = {"DISKLORE.DB1", "DISKLORE.DB2", "DISKLORE.DX1",
                                                     "DISKLORE.DX2", "DISKLORE.DX3", "DISKLORE.DX4",
                                                     "DISKLORE.TAG", "DISKLORE.CFG"};

namespace {

constexpr int IndexItems = 46;
constexpr uint8_t LowMarkerChar = 0x1F;
constexpr uint8_t HighMarkerChar = 0x7F;
constexpr std::size_t TagEntries = 20;
constexpr std::size_t TagNameLength = 50;

int IndexPageLength(int keyLength) { return 5 + IndexItems * (keyLength + 9); }

// Record 0 of a record or index file.
void PutHeader(uint8_t* p, int32_t rootPage, uint16_t recordLength) {
  PutI32(p, 0, -1);  // no freed record
  PutI32(p, 4, 0);
  PutI32(p, 8, rootPage);
  PutU16(p, 12, recordLength);
}

std::string FileImage(const std::string& name) {
  if (name == "DISKLORE.DB1") return EmptyRecordFileImage(229, 1);
  if (name == "DISKLORE.DB2") return EmptyRecordFileImage(59, 0);
  if (name == "DISKLORE.DX1") return EmptyIndexFileImage(16);
  if (name == "DISKLORE.TAG") return EmptyTagFileImage();
  if (name == "DISKLORE.CFG") return DefaultConfigImage();
  return EmptyIndexFileImage(50);
}

std::string HostErrorText(int err) { return std::strerror(err); }

// Writes a new file (never over an existing one) and makes it durable.
bool WriteNewFile(const std::string& path, const std::string& data, std::string& message) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    message = path + ": " + HostErrorText(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      message = path + ": " + HostErrorText(n < 0 ? errno : ENOSPC);
      ::close(fd);
      ::unlink(path.c_str());
      return false;
    }
    done += std::size_t(n);
  }
  if (::fsync(fd) != 0) {
    message = path + ": " + HostErrorText(errno);
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  if (::close(fd) != 0) {
    message = path + ": " + HostErrorText(errno);
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

std::string EmptyRecordFileImage(uint16_t recordLength, int placeholderRecords) {
  // Placeholder records are all zero bytes: every text field empty, no links, no stamp.
  std::string image(std::size_t(recordLength) * std::size_t(1 + placeholderRecords), '\0');
  PutHeader(reinterpret_cast<uint8_t*>(image.data()), 0, recordLength);
  return image;
}

std::string EmptyIndexFileImage(int keyLength) {
  const int pageLength = IndexPageLength(keyLength);
  const int itemLength = keyLength + 9;
  std::string image(std::size_t(pageLength) * 2, '\0');
  auto* p = reinterpret_cast<uint8_t*>(image.data());
  PutHeader(p, 1, static_cast<uint16_t>(pageLength));
  // Page 1, a root leaf with the two marker keys in order.
  uint8_t* page = p + pageLength;
  PutU8(page, 0, 2);   // item count
  PutI32(page, 1, 0);  // leftmost child: none
  const uint8_t markers[2] = {LowMarkerChar, HighMarkerChar};
  for (int i = 0; i < 2; ++i) {
    std::size_t item = 5 + std::size_t(i) * std::size_t(itemLength);
    PutI32(page, item, MarkerDataReference);
    PutI32(page, item + 4, 0);
    PutU8(page, item + 8, 1);
    PutU8(page, item + 9, markers[i]);
  }
  return image;
}

std::string EmptyTagFileImage() {
  // As the Tag List writes an empty list: record number 0 and a name of 50 blanks each.
  std::string image(TagEntries * (5 + TagNameLength), '\0');
  auto* p = reinterpret_cast<uint8_t*>(image.data());
  for (std::size_t i = 0; i < TagEntries; ++i)
    PutPString(p, i * (5 + TagNameLength) + 4, Repeat(' ', TagNameLength), TagNameLength);
  return image;
}

std::string DefaultConfigImage() {
  ConfigRecord record;
  record.PointerChar = DefaultPointerChar;
  record.CursorStart = DefaultCursorStart;
  record.CursorEnd = DefaultCursorEnd;
  record.BeeperTone = DefaultBeeperTone;
  record.HelpLevel = DefaultHelpLevel;
  record.PrinterCode.clear();
  record.NewEntry = BlankNewEntryRecord();
  record.FormFeed = 0;
  std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> byteValue(0, 254);
  for (auto& b : record.Filler) b = static_cast<uint8_t>(byteValue(generator));
  return EncodeConfigRecord(record);
}

std::string ExistingCatalogueFile(const std::string& hostDir) {
  DIR* dir = ::opendir(hostDir.empty() ? "." : hostDir.c_str());
  if (dir == nullptr) return {};
  std::string found;
  std::size_t foundIndex = CatalogueHomeFiles.size();
  while (dirent* entry = ::readdir(dir)) {
    std::string upper = UpperCase(entry->d_name);
    for (std::size_t i = 0; i < foundIndex; ++i) {
      if (upper == CatalogueHomeFiles[i]) {
        found = entry->d_name;
        foundIndex = i;
        break;
      }
    }
  }
  ::closedir(dir);
  return found;
}

bool CreateEmptyCatalogue(const std::string& hostDir, std::string& message) {
  const std::string dir = hostDir.empty() ? "." : hostDir;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    if (std::filesystem::exists(dir, ec)) {
      message = dir + ": not a directory";
      return false;
    }
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      message = dir + ": " + ec.message();
      return false;
    }
  }
  // Every name is checked before anything is written, so a refusal changes nothing.
  if (std::string existing = ExistingCatalogueFile(dir); !existing.empty()) {
    message = JoinPath(dir, existing) + " already exists; nothing was changed";
    return false;
  }
  std::vector<std::string> written;
  for (const auto& name : CatalogueHomeFiles) {
    std::string path = JoinPath(dir, name);
    if (!WriteNewFile(path, FileImage(name), message)) {
      // Leave no half-made catalogue behind.
      for (const auto& done : written) ::unlink(done.c_str());
      SyncDirectory(dir);
      return false;
    }
    written.push_back(path);
  }
  SyncDirectory(dir);
  return true;
}

}  // namespace disklore

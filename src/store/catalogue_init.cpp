/*
 * Builds the byte image of each file of an empty catalogue home in memory, then writes the images
 * to disk one after another. CreateEmptyCatalogue drives it: it makes the directory if needed,
 * refuses if ExistingCatalogueFile finds a name already taken, and passes each name through
 * FileImage to WriteNewFile. CatalogueHomeFiles supplies the names for both the refusal and the
 * writing, so the two cover the same set. No state is kept between calls; a failure travels back
 * as false with the message filled in.
 */
#include "store/catalogue_init.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "common/byte_buffer.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/package_record.h"
#include "platform/dos.h"
#include "platform/file_layer.h"
#include "store/btree_index.h"
#include "store/catalogue_files.h"
#include "store/package_store.h"
#include "store/record_file.h"

namespace disklore {

std::vector<std::string> CatalogueHomeFiles() {
  std::vector<std::string> names;
  for (const CatalogueFileSpec& spec : CatalogueFiles) names.emplace_back(spec.Name);
  names.emplace_back("DISKLORE.TAG");
  names.emplace_back("DISKLORE.CFG");
  return names;
}

namespace {

constexpr std::size_t TagEntries = 20;
constexpr std::size_t TagNameLength = 50;

// Catalogue names are looked up in the table, where a key length above 0 selects an index image. A
// name that is neither in the table nor the Tag file gets the configuration image, so a new home
// file needs its own branch here.
std::string FileImage(const std::string& name) {
  // DB1 starts with its placeholder record, DB2 with no piece.
  for (const CatalogueFileSpec& spec : CatalogueFiles)
    if (name == spec.Name)
      return spec.KeyLength > 0
                 ? EmptyIndexFileImage(spec.KeyLength)
                 : EmptyRecordFileImage(spec.RecordLength,
                                        name == CatalogueFiles[Db1File].Name ? 1 : 0);
  if (name == "DISKLORE.TAG") return EmptyTagFileImage();
  return DefaultConfigImage();
}

// Writes a new file (never over an existing one) and makes it durable.
bool WriteNewFile(const std::string& path, const std::string& data, std::string& message) {
  int handle = -1;
  // CreateNew fails if the path exists, so a file that appears after the caller's check is still
  // not overwritten.
  uint16_t code = Files().Open(path, FileOpenMode::CreateNew, handle);
  if (code != DosOk) {
    message = path + ": " +
              (code == DosAccessDenied && HostIsFile(path) ? std::string("File exists")
                                                           : AccessErrorText(code));
    return false;
  }
  std::size_t written = 0;
  code = Files().WriteAt(handle, 0, data.data(), data.size(), written);
  if (code == DosOk) code = Files().Sync(handle);
  // The handle is closed even after a failed write or sync, and the earlier error is the one
  // reported.
  uint16_t closed = Files().Close(handle);
  if (code == DosOk) code = closed;
  if (code != DosOk) {
    message = path + ": " + AccessErrorText(code);
    // The caller lists a file only once it is complete, so a partly written one has to be removed
    // here.
    Files().Remove(path);
    return false;
  }
  return true;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

std::string EmptyRecordFileImage(uint16_t recordLength, int placeholderRecords) {
  // Placeholder records are all zero bytes: every text field empty, no links, no stamp.
  DataFile file;
  file.FirstFree = -1;
  file.RecordLength = recordLength;
  // The header fills one whole record, hence the 1 added: DB1 with one placeholder is 2 * 229 =
  // 458 bytes, DB2 with none is 59.
  std::string image(std::size_t(recordLength) * std::size_t(1 + placeholderRecords), '\0');
  EncodeDataFileHeader(file, reinterpret_cast<uint8_t*>(image.data()));
  return image;
}

std::string EmptyIndexFileImage(int keyLength) {
  // A root leaf with the two marker keys, both naming the placeholder record.
  return NewIndexFileImage(keyLength, keyLength != CategoryKeyLength,
                           {{std::string(LowMarker), MarkerDataReference},
                            {std::string(HighMarker), MarkerDataReference}});
}

std::string EmptyTagFileImage() {
  // As the Tag List writes an empty list: record number 0 and a name of 50 blanks each.
  std::string image(TagEntries * (5 + TagNameLength), '\0');
  auto* p = reinterpret_cast<uint8_t*>(image.data());
  // An entry takes 55 bytes: 4 for the record number, 1 for the name's length, 50 for the name.
  // The name field of entry 1 therefore starts at 55 + 4 = 59.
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
  // The filler is drawn afresh on each call, so two default images differ; 255 never occurs in it.
  for (auto& b : record.Filler) b = static_cast<uint8_t>(byteValue(generator));
  return EncodeConfigRecord(record);
}

std::string ExistingCatalogueFile(const std::string& hostDir) {
  std::vector<std::string> names;
  if (!HostDirectoryNames(hostDir.empty() ? "." : hostDir, names)) return {};
  const std::vector<std::string> homeFiles = CatalogueHomeFiles();
  std::string found;
  std::size_t foundIndex = homeFiles.size();
  for (const std::string& name : names) {
    std::string upper = UpperCase(name);
    // The bound shrinks with each find, so only a name earlier in the home order can replace it:
    // after DISKLORE.DX1 (index 2), only DB1 and DB2 are still compared.
    for (std::size_t i = 0; i < foundIndex; ++i) {
      if (upper == homeFiles[i]) {
        found = name;
        foundIndex = i;
        break;
      }
    }
  }
  return found;
}

bool CreateEmptyCatalogue(const std::string& hostDir, std::string& message) {
  const std::string dir = hostDir.empty() ? "." : hostDir;
  std::error_code ec;
  if (!HostIsDirectory(dir)) {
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
  for (const auto& name : CatalogueHomeFiles()) {
    std::string path = JoinPath(dir, name);
    if (!WriteNewFile(path, FileImage(name), message)) {
      // Leave no half-made catalogue behind.
      for (const auto& done : written) Files().Remove(done);
      Files().SyncDirectory(dir);
      return false;
    }
    written.push_back(path);
  }
  Files().SyncDirectory(dir);
  return true;
}

}  // namespace disklore

// A catalogue from arbitrary file contents, opened and walked as the program does it and
// checked as disklore-check does. Nothing may crash or read outside a buffer; damage must end
// as a clear report; and a catalogue the check finds clean must open and walk without one.
//
// Input: the first byte chooses the form of the rest.
//   even: patches over a sound catalogue built at start-up (60 entries with texts, two
//         removed): records of [file][offset lo][offset hi][n] + n bytes written at the
//         offset (file / 6 odd: the file is cut at the offset instead)
//   odd:  the six files themselves, each as a 32-bit little-endian length and its bytes;
//         bytes after them are DISKLORE.JNL (the seeds with journals are made with
//         DISKLORE_FUZZ_CATALOGUE_SEEDS=DIR)
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/fixed_text.h"
#include "data/editor_buffers.h"
#include "data/fatal_errors.h"
#include "data/search_list.h"
#include "data/tag_list.h"
#include "fuzz_home.h"
#include "store/catalogue_check.h"
#include "store/catalogue_init.h"
#include "store/journal.h"
#include "store/package_store.h"
#include "store/page_cache.h"

using namespace disklore;

namespace {

using fuzzing::CloseWithoutWriting;
using fuzzing::FreshRecordLayer;
using fuzzing::ReadHomeFile;

// The six catalogue files, in the journal's order of them.
const auto& Files = CatalogueFiles;
std::array<std::string, JournalFileCount> Base;

void BuildBase() {
  std::string message;
  if (!CreateEmptyCatalogue(fuzzing::FuzzHome(), message)) std::abort();
  InitRecordLayer();
  InitEditors();
  AllocateSearchList();
  ClearSearchList();
  OpenDatabase(Catalogue().CurrentRecord, TagListCompanion());
  std::vector<int32_t> added;
  for (int i = 0; i < 60; ++i) {
    PackageRecord r = BlankNewEntryRecord();
    r.PackageName = PadTo("Package " + std::to_string(i), PackageNameWidth);
    r.FileName = PadTo("F" + std::to_string(i) + ".EXE", FileNameWidth);
    r.LabelName = PadTo("DISK" + std::to_string(i / 10), LabelNameWidth);
    r.Location = PadTo("\\", LocationWidth);
    for (auto& c : r.Categories) c = PadTo("", CategoryWidth);
    r.Categories[0] = PadTo(i % 2 ? "games" : "tools", CategoryWidth);
    ClearBuffer(Editors.Description);
    ClearBuffer(Editors.Hardware);
    if (i % 3 == 0) Editors.Description.Lines[0] = FitLine(std::string(70, char('a' + i % 26)));
    if (i % 4 == 0) Editors.Hardware.Lines[0] = FitLine("VGA");
    added.push_back(AddEntry(r, Editors.Description, Editors.Hardware));
  }
  RemoveEntry(added[7]);
  RemoveEntry(added[30]);
  CloseDatabase();
  for (std::size_t i = 0; i < Files.size(); ++i) Base[i] = ReadHomeFile(Files[i].Name);
}

// The six files, and the journal (empty: none).
std::array<std::string, 7> FilesOf(const uint8_t* data, size_t size) {
  std::array<std::string, 7> files;
  std::copy(Base.begin(), Base.end(), files.begin());
  if (size == 0) return files;
  std::size_t at = 1;
  if (data[0] & 1) {
    for (std::size_t i = 0; i < 6; ++i) {
      uint32_t n = 0;
      for (int b = 0; b < 4 && at < size; ++b) n |= uint32_t(data[at++]) << (8 * b);
      n = uint32_t(std::min<std::size_t>(n, size - at));
      files[i].assign(reinterpret_cast<const char*>(data + at), n);
      at += n;
    }
    files[6].assign(reinterpret_cast<const char*>(data + at), size - at);
    return files;
  }
  while (at + 4 <= size) {
    std::string& f = files[data[at] % 6];
    const bool cut = (data[at] / 6) % 2;
    std::size_t offset =
        (std::size_t(data[at + 1]) | std::size_t(data[at + 2]) << 8) % (f.size() + 1);
    std::size_t n = std::min<std::size_t>(data[at + 3], size - at - 4);
    at += 4;
    if (cut) {
      f.resize(offset);
      continue;
    }
    if (offset + n > f.size()) f.resize(offset + n, '\0');
    f.replace(offset, n, reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
  return files;
}

// Seeds of the base catalogue with journals no crash leaves: a forged frame whose checksum
// holds naming a record far beyond DB1, and three frames of which the second is damaged.
void MakeSeeds(const std::string& dir) {
  std::filesystem::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& journal) {
    std::string seed(1, '\x01');
    for (const std::string& f : Base) {
      fuzzing::Append32(seed, uint32_t(f.size()));
      seed += f;
    }
    std::ofstream(dir + "/" + name, std::ios::binary | std::ios::trunc) << seed << journal;
  };
  constexpr uint32_t salt = 0x5EED0002;
  const std::string record1 = Base[0].substr(PackageRecordSize, PackageRecordSize);
  write(
      "journal_forged_record",
      fuzzing::JournalHeaderBytes(salt, 1) +
          fuzzing::JournalFrameBytes(salt, 1, fuzzing::JournalImageBytes(0, 0x7FFFFFF0, record1)));
  std::string journal = fuzzing::JournalHeaderBytes(salt, 1);
  for (uint32_t n = 1; n <= 3; ++n) {
    std::string frame =
        fuzzing::JournalFrameBytes(salt, n, fuzzing::JournalImageBytes(0, 1, record1));
    if (n == 2) frame[40] ^= 0x55;
    journal += frame;
  }
  write("journal_damaged_middle", journal);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::UseFuzzHome();
  Program.EditorEnabled = true;
  BuildBase();
  if (const char* dir = std::getenv("DISKLORE_FUZZ_CATALOGUE_SEEDS")) {
    MakeSeeds(dir);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::array<std::string, 7> files = FilesOf(data, size);
  for (std::size_t i = 0; i < Files.size(); ++i) fuzzing::WriteHomeFile(Files[i].Name, files[i]);
  std::filesystem::remove(fuzzing::FuzzHome() + "/" + JournalName);
  if (!files[6].empty()) fuzzing::WriteHomeFile(JournalName, files[6]);

  FreshRecordLayer();
  CheckReport report = CheckCatalogue();
  if (report.lines.empty()) std::abort();

  FreshRecordLayer();
  StoreError error;
  const bool walked = RunGuarded(error, [] { fuzzing::OpenAndWalk(200); });
  if (!walked) fuzzing::ExpectClearReport(error);
  CloseWithoutWriting();
  if (report.result == CheckResult::Clean && !walked) {
    std::fprintf(stderr, "the check found the catalogue clean, the program did not: status %u\n",
                 unsigned(IoStatus));
    std::abort();
  }
  return 0;
}

// DISKLORE.JNL from arbitrary bytes beside a sound catalogue (60 entries with texts, two
// removed): parsed, checked as disklore-check does (its committed frames applied in memory),
// read through the tools' read-only opens (whole and on demand), then replayed by the
// program's start-up and the catalogue opened and walked. Nothing may crash or read outside
// a buffer; damage must end as a clear report; the replay must leave
// the files exactly as the parsed frames say; the check must not write; and a catalogue the
// check finds clean must open and walk, with the entry count the check found.
//
// Input: the first byte chooses the form of the rest.
//   odd:  the journal's bytes as they stand (the seeds are real journals of the catalogue
//         below, made with DISKLORE_FUZZ_JOURNAL_SEEDS=DIR)
//   even: frames built here with a sound header, sequence and checksum, so that their
//         contents reach the replay: each frame is [n] and n % 4 + 1 images of
//         [file][record][offset lo][offset hi][k] + k % 16 bytes, an image being the base
//         file's record (zeros beyond its end) with the k bytes written at the offset; with
//         bit 1 of the first byte the last frame is cut in half.
// The committed frames may grow a file by no more than the journal's length: a frame naming a
// record beyond what the file and the frames before it hold is damage, never replayed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/byte_buffer.h"
#include "common/crc32c.h"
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

std::array<std::string, JournalFileCount> Base;

int32_t AddOne(int i) {
  PackageRecord r;
  r.PackageName = PadTo("Package " + std::to_string(i), PackageNameWidth);
  r.FileName = PadTo("F" + std::to_string(i) + ".EXE", FileNameWidth);
  r.LabelName = PadTo("DISK" + std::to_string(i / 10), LabelNameWidth);
  r.Location = PadTo("\\", LocationWidth);
  for (auto& c : r.Categories) c = PadTo("", CategoryWidth);
  r.Categories[0] = PadTo(i % 2 ? "games" : "tools", CategoryWidth);
  r.Stamp = 0x1A2B0000 + i;  // fixed, so that the seeds fit the base of every run
  ClearBuffer(Editors.Description);
  ClearBuffer(Editors.Hardware);
  if (i % 3 == 0) Editors.Description.Lines[0] = FitLine(std::string(70, char('a' + i % 26)));
  if (i % 4 == 0) Editors.Hardware.Lines[0] = FitLine("VGA");
  return AddEntry(r, Editors.Description, Editors.Hardware);
}

void BuildBase() {
  std::string message;
  if (!CreateEmptyCatalogue(fuzzing::FuzzHome(), message)) std::abort();
  FreshRecordLayer();
  OpenDatabase(Catalogue().CurrentRecord, TagListCompanion());
  std::vector<int32_t> added;
  for (int i = 0; i < 60; ++i) added.push_back(AddOne(i));
  RemoveEntry(added[7]);
  RemoveEntry(added[30]);
  CloseDatabase();
  for (int i = 0; i < JournalFileCount; ++i)
    Base[std::size_t(i)] = ReadHomeFile(CatalogueFiles[std::size_t(i)].Name);
}

void WriteBase() {
  for (int i = 0; i < JournalFileCount; ++i)
    fuzzing::WriteHomeFile(CatalogueFiles[std::size_t(i)].Name, Base[std::size_t(i)]);
}

// The journal a piece of work leaves when the program is killed after it: the file up to the
// end of its last committed frame (the space made sure of behind it is zeros).
std::string JournalAfter(int work) {
  WriteBase();
  std::filesystem::remove(fuzzing::FuzzHome() + "/" + JournalName);
  FreshRecordLayer();
  OpenDatabase(Catalogue().CurrentRecord, TagListCompanion());
  if (work == 0) AddOne(100);
  if (work == 1) {
    for (int i = 100; i < 103; ++i) AddOne(i);
  }
  if (work == 2) {
    AddOne(100);
    RemoveEntry(2);
  }
  if (work == 3) {  // an Alter: one change of a remove and an add
    BeginChangeGroup();
    RemoveEntry(3);
    AddOne(104);
    EndChangeGroup();
  }
  std::string journal = ReadHomeFile(JournalName);
  CloseWithoutWriting();
  std::vector<JournalImage> images;
  ParseJournal(journal, images);
  std::size_t end = std::size_t(JournalHeaderSize);
  while (end + 16 <= journal.size() &&
         GetU32(reinterpret_cast<const uint8_t*>(journal.data()), end) == 0x464A4C44)
    end += std::size_t(JournalFrameHeadSize) +
           GetU32(reinterpret_cast<const uint8_t*>(journal.data()), end + 12);
  journal.resize(std::min(end, journal.size()));
  return journal;
}

void MakeSeeds(const std::string& dir) {
  std::filesystem::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& journal) {
    std::ofstream(dir + "/" + name, std::ios::binary | std::ios::trunc) << '\x01' << journal;
  };
  const char* names[] = {"one_add", "three_adds", "add_and_remove", "alter"};
  for (int work = 0; work < 4; ++work) write(names[work], JournalAfter(work));
  const std::string three = JournalAfter(1);
  write("torn_tail", three.substr(0, three.size() - 1000));
  write("header_only", three.substr(0, std::size_t(JournalHeaderSize)));
  // Damage no crash leaves: a forged fourth frame whose checksum holds, naming a record far
  // beyond its file, and the second of three frames changed.
  const uint8_t* head = reinterpret_cast<const uint8_t*>(three.data());
  const uint32_t salt = GetU32(head, 4), fourth = GetU32(head, 8) + 3;
  auto forged = [&](int file, int32_t record) {
    return three +
           fuzzing::JournalFrameBytes(
               salt, fourth,
               fuzzing::JournalImageBytes(
                   file, record, std::string(CatalogueFiles[std::size_t(file)].RecordLength, 'x')));
  };
  write("forged_db1_record", forged(0, 0x7FFFFFF0));
  write("forged_dx3_page", forged(4, 2000000));
  std::string middle = three;
  const std::size_t second =
      std::size_t(JournalHeaderSize) + std::size_t(JournalFrameHeadSize) + GetU32(head, 512 + 12);
  middle[second + 40] ^= 0x55;
  write("damaged_middle", middle);
}

std::string BuiltJournal(const uint8_t* data, std::size_t size) {
  constexpr uint32_t salt = 0x5EED0001;
  std::string journal = fuzzing::JournalHeaderBytes(salt, 1);
  std::size_t at = 1, lastFrame = journal.size();
  uint32_t sequence = 1;
  while (at < size) {
    const int images = data[at++] % 4 + 1;
    std::string payload;
    for (int i = 0; i < images && at + 5 <= size; ++i) {
      const int file = data[at] % JournalFileCount;
      const std::size_t length = CatalogueFiles[std::size_t(file)].RecordLength;
      const std::string& base = Base[std::size_t(file)];
      const int32_t record = int32_t(data[at + 1] % (base.size() / length + 4));
      const std::size_t offset = (data[at + 2] | std::size_t(data[at + 3]) << 8) % length;
      std::size_t k = std::min<std::size_t>(data[at + 4] % 16, size - at - 5);
      at += 5;
      std::string image(length, '\0');
      if ((std::size_t(record) + 1) * length <= base.size())
        image = base.substr(std::size_t(record) * length, length);
      for (std::size_t j = 0; j < k && offset + j < length; ++j)
        image[offset + j] = char(data[at + j]);
      at += k;
      payload += fuzzing::JournalImageBytes(file, record, image);
    }
    lastFrame = journal.size();
    journal += fuzzing::JournalFrameBytes(salt, sequence++, payload);
  }
  if (data[0] & 2) journal.resize(lastFrame + (journal.size() - lastFrame) / 2);
  return journal;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::UseFuzzHome();
  Program.EditorEnabled = true;
  FreshRecordLayer();
  InitEditors();
  AllocateSearchList();
  ClearSearchList();
  BuildBase();
  if (const char* dir = std::getenv("DISKLORE_FUZZ_JOURNAL_SEEDS")) {
    MakeSeeds(dir);
    std::exit(0);
  }
  // The start-up writes the journal's first stretch of space each run: keep it small.
  StoreWide.JournalSettings.growthBytes = 4096;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string journal = data[0] & 1
                                  ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
                                  : BuiltJournal(data, size);
  std::vector<JournalImage> images;
  JournalFileSizes sizes;
  for (int i = 0; i < JournalFileCount; ++i)
    sizes[std::size_t(i)] = int64_t(Base[std::size_t(i)].size());
  const int frames = ReadJournal(journal, sizes, images).frames;
  // What the replay must leave: the base files with every committed image written, no file
  // grown by more than the journal's length (a damaged journal leaves them as they are).
  std::array<std::string, JournalFileCount> expected = Base;
  for (const JournalImage& image : images) {
    if (image.file == JournalSideFile) {  // the Tag List's one image
      if (image.record != 0 || image.bytes.size() != JournalSideLength) std::abort();
      continue;
    }
    const std::size_t length = CatalogueFiles[image.file].RecordLength;
    if (image.file >= JournalFileCount || image.bytes.size() != length || image.record < 0)
      std::abort();
    std::string& f = expected[image.file];
    const std::size_t at = std::size_t(image.record) * length;
    if (at + length > Base[image.file].size() + journal.size()) {
      std::fprintf(stderr, "%s grows beyond its size and the journal's\n",
                   CatalogueFiles[image.file].Name);
      std::abort();
    }
    if (f.size() < at + length) f.resize(at + length, '\0');
    f.replace(at, length, reinterpret_cast<const char*>(image.bytes.data()), length);
  }

  WriteBase();
  fuzzing::WriteHomeFile(JournalName, journal);
  FreshRecordLayer();
  CheckReport report = CheckCatalogue();
  if (report.lines.empty()) std::abort();
  for (int i = 0; i < JournalFileCount; ++i)
    if (ReadHomeFile(CatalogueFiles[std::size_t(i)].Name) != Base[std::size_t(i)]) std::abort();
  if (ReadHomeFile(JournalName) != journal) std::abort();

  // A tool's read-only open, read whole or on demand, shows every file as the replay will
  // leave it (read here in pieces that cross records), and both open or fail alike.
  std::array<bool, 2> opened{};
  const SnapshotReads modes[] = {SnapshotReads::Whole, SnapshotReads::OnDemand};
  for (int m = 0; m < 2; ++m) {
    FreshRecordLayer();
    std::string message;
    bool open = false;
    const bool ran =
        RunGuarded([&] { open = OpenCatalogueReadOnly(fuzzing::FuzzHome(), message, modes[m]); });
    opened[std::size_t(m)] = ran && open;
    if (opened[std::size_t(m)]) {
      const DataFile* files[] = {&Catalogue().PackageFile,        &Catalogue().TextFile,
                                 &Catalogue().CategoryIndex.data, &Catalogue().PackageIndex.data,
                                 &Catalogue().FileIndex.data,     &Catalogue().LabelIndex.data};
      for (int i = 0; i < JournalFileCount; ++i) {
        std::string seen(std::size_t(JournalSnapshotSize(*files[i])), '\0');
        for (std::size_t at = 0; at < seen.size(); at += 1000) {
          const std::size_t n = std::min<std::size_t>(1000, seen.size() - at);
          if (JournalSnapshotRead(*files[i], int64_t(at), reinterpret_cast<uint8_t*>(&seen[at]),
                                  n) != n)
            std::abort();
        }
        // Then pieces here and there, small and large, near and far from the one before.
        uint32_t pick = uint32_t(size) * 2654435761u + uint32_t(i);
        for (int k = 0; k < 40 && !seen.empty(); ++k) {
          pick = pick * 1664525u + 1013904223u;
          const std::size_t at = (pick >> 8) % seen.size();
          const std::size_t n =
              std::min<std::size_t>(1 + (pick & 0xFF) * (k % 3 ? 1 : 300), seen.size() - at);
          std::string piece(n, '\0');
          if (JournalSnapshotRead(*files[i], int64_t(at), reinterpret_cast<uint8_t*>(&piece[0]),
                                  n) != n ||
              piece != seen.substr(at, n))
            std::abort();
        }
        if (seen != expected[std::size_t(i)]) {
          std::fprintf(stderr, "%s read %s differs from the committed frames\n",
                       CatalogueFiles[std::size_t(i)].Name, m == 0 ? "whole" : "on demand");
          std::abort();
        }
      }
    }
    CloseCatalogueReadOnly();
  }
  if (opened[0] != opened[1]) std::abort();

  FreshRecordLayer();
  StoreError error;
  const bool walked = RunGuarded(error, [] { fuzzing::OpenAndWalk(100); });
  if (!walked) fuzzing::ExpectClearReport(error);
  if (Catalogue().JournalStats.replayedFrames != frames) std::abort();
  for (int i = 0; i < JournalFileCount; ++i)
    if (ReadHomeFile(CatalogueFiles[std::size_t(i)].Name) != expected[std::size_t(i)]) {
      std::fprintf(stderr, "%s differs from the replayed frames\n",
                   CatalogueFiles[std::size_t(i)].Name);
      std::abort();
    }
  const int32_t count = walked ? EntryCount() : -1;
  CloseWithoutWriting();
  if (report.result == CheckResult::Clean && (!walked || count != report.entries)) {
    std::fprintf(stderr, "the check found %d entries and a clean catalogue, the start: %s %d\n",
                 int(report.entries), walked ? "walked" : "failed", int(count));
    std::abort();
  }
  return 0;
}

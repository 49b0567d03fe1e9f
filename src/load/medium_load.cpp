/*
 * Turns a scan's file list into catalogue entries, pairing files with the old entries they
 * replace. LoadMedium settles the pairing for the whole list first, then removes the old entries
 * no file took, then goes file by file: build the entry, overlay what a kept one held, remove the
 * old record, add the new, then add the members of an archive. Space is asked for ahead of each
 * removal and add, and a refusal or a stop returns at once with the result so far. With OneChange
 * all of this lies in one change group, which only a complete run closes.
 */
#include "load/medium_load.h"

#include <algorithm>

#include "common/fixed_text.h"
#include "data/editor_buffers.h"
#include "data/tag_list.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "store/journal.h"
#include "store/package_store.h"

namespace disklore {

namespace {

constexpr uint8_t TextLines = 255;  // the most a Description holds

// Every line is present and blank from the start, so ReadEntry gets a buffer of full size to read
// an old text into.
EditorBuffer TextBuffer() {
  EditorBuffer b;
  b.Capacity = TextLines;
  b.Lines.assign(TextLines, std::string(LineLength, ' '));
  return b;
}

// An old entry of a medium loaded anew, and whether a file of the new scan took it.
struct OldEntry {
  int32_t record = 0;
  std::string name, location;  // trimmed
  bool matched = false;
};

// The old entry a file keeps: same name, the one in the same location first.
OldEntry* Match(std::vector<OldEntry>& old, const ScannedFile& file) {
  const std::string name = TrimRight(file.Name), location = TrimRight(file.Location);
  OldEntry* first = nullptr;
  for (OldEntry& e : old) {
    if (e.matched || e.name != name) continue;
    if (e.location == location) return &e;
    if (!first) first = &e;
  }
  return first;
}

}  // namespace

PackageRecord BulkEntry(const ScannedFile& file, const std::string& label) {
  PackageRecord entry;
  // Padding to 12 before the mark makes the mark start in the same column for every file.
  const std::string name = PadTo(file.Name, BulkNameWidth);
  entry.PackageName = PadTo(name + BulkLoadMark, PackageNameWidth);
  entry.FileName = PadTo(name, FileNameWidth);
  entry.LabelName = PadTo(label, LabelNameWidth);
  entry.Location = PadTo(file.Location, LocationWidth);
  entry.Categories[0] = ExtensionCategory(name);
  entry.Categories[1] = PadTo(CutTo(label, CategoryWidth), CategoryWidth);
  for (std::size_t c = 2; c < CategoryCount; ++c) entry.Categories[c].assign(CategoryWidth, ' ');
  entry.DescriptionLink = 0;
  entry.HardwareLink = 0;
  entry.Stamp = static_cast<int32_t>(file.Stamp);
  entry.FromDiskette = 1;
  entry.Reserved1 = 0;
  entry.Reserved2 = 0;
  return entry;
}

std::string MediumVolumeLabel(const std::string& root) {
  if (root.empty()) return {};
  char letter = UpperChar(root[0]);
  if (letter < 'A' || letter > 'Z') return {};
  std::string label;
  // Drives count from 1 here: "C:\" gives 'C' - 'A' + 1 = 3.
  if (DosVolumeLabel(static_cast<uint8_t>(letter - 'A' + 1), label) != DosOk) return {};
  return CutTo(TrimRight(label), DiskLabelWidth);
}

LoadResult LoadMedium(const std::vector<ScannedFile>& files, const LoadRequest& request, int32_t r,
                      const LoadProgressFn& progress) {
  LoadResult result;
  result.LastRecord = r;
  const int total = static_cast<int>(files.size());
  // The home drive cannot give the space of the next change: the load ends there, before
  // anything of that change is made.
  auto full = [&] {
    result.End = LoadEnd::Failed;
    result.Error = DosDiskFull;
    result.ChangeOpen = request.OneChange;
    return result;
  };
  auto goOn = [&](int done) {
    // A stop request is tested first, and progress is then not called.
    if (StopRequested() || (progress && !progress(done, total))) {
      result.End = LoadEnd::Stopped;
      result.ChangeOpen = request.OneChange;
      return false;
    }
    return true;
  };
  const EditorBuffer noText;
  EditorBuffer description, hardware;

  std::vector<OldEntry> old;
  for (int32_t record : request.Replacing) {
    const PackageRecord e = ReadEntryRecord(record, true);
    old.push_back({record, TrimRight(e.FileName), TrimRight(e.Location)});
  }
  // These point into old, so old must not grow or be reordered from here on.
  std::vector<OldEntry*> keeps(files.size(), nullptr);
  for (std::size_t i = 0; i < files.size(); ++i) {
    keeps[i] = Match(old, files[i]);
    if (keeps[i]) keeps[i]->matched = true;
  }
  if (!old.empty()) description = TextBuffer(), hardware = TextBuffer();

  AddBatch batch;  // the free-space test once, after the last add
  if (request.OneChange) BeginChangeGroup();
  for (const OldEntry& e : old) {
    if (e.matched) continue;
    if (!RoomForRemoval(e.record)) return full();
    if (IsTagged(e.record)) DropTagSlot(TagSlotOf(e.record));
    RemoveEntry(e.record);
    ++result.Removed;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!goOn(static_cast<int>(i))) return result;
    PackageRecord entry = BulkEntry(files[i], request.Label);
    int slot = 0;
    const OldEntry* was = keeps[i];
    if (was) {
      // The old entry is the base and only file name, label and stamp come from the scan. Its
      // texts travel in the two buffers, so the links start at 0 as in a new entry.
      PackageRecord typed;
      ReadEntry(typed, was->record, true, description, hardware);
      typed.FileName = entry.FileName;
      typed.LabelName = entry.LabelName;
      typed.Stamp = entry.Stamp;
      typed.DescriptionLink = typed.HardwareLink = 0;
      entry = typed;
    }
    // A kept entry takes its old texts along; a new one has none.
    const EditorBuffer& descriptionText = was ? description : noText;
    const EditorBuffer& hardwareText = was ? hardware : noText;
    // Asked while the old entry still stands: a refusal returns before it is removed.
    if (!RoomForEntry(entry, descriptionText, hardwareText, was ? was->record : 0)) return full();
    if (was) {
      // The slot is noted before the removal, because the entry comes back under the number
      // AddEntry returns and that number must go into the same slot. 0 means it was not tagged.
      if (IsTagged(was->record)) slot = TagSlotOf(was->record);
      RemoveEntry(was->record);
    }
    const int32_t added = AddEntry(entry, descriptionText, hardwareText);
    if (slot > 0) TagList[static_cast<std::size_t>(slot)] = {added, EntryTagText(added)};
    result.Records.push_back(added);
    // Passing added as the start value makes LastRecord this file's own entry when no members
    // follow.
    result.LastRecord = AddArchiveMembers(files[i].Directory + TrimRight(files[i].Name), entry,
                                          added, result.Archives);
    ++result.Added;
    if (was) ++result.Kept;
    if (result.Archives.full) return full();
  }
  if (request.OneChange) EndChangeGroup();
  // The answer is ignored: the load is already complete, so a false here stops nothing.
  if (progress) progress(total, total);
  return result;
}

}  // namespace disklore

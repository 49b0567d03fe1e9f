// The catalogue: its six files, the entries with their Description and Hardware texts and
// keys, and the operations through which the rest of the program adds, removes, reads,
// counts and walks entries. Records, texts and keys are kept in step, and every change ends
// durable in the journal (store/journal.h), so the catalogue on disk is complete after each
// change and whole after a crash.
//
// Files (all in HomeDir, all must exist):
//   DISKLORE.DB1  PackageRecords (229 bytes), one per entry, plus one placeholder record
//   DISKLORE.DB2  TextRecords (59 bytes): the pieces of every text
//   DISKLORE.DX1  category words (key 16, unique, data reference 1)
//   DISKLORE.DX2  package names (key 50, duplicates ordered by record number)
//   DISKLORE.DX3  file name + " " + label + " " + StampText (key 50, duplicates)
//   DISKLORE.DX4  label + " " + file name + " " + StampText (key 50, duplicates)
// Every index also holds LowMarker and HighMarker, so that walks can wrap around.
//
// Text encoding: lines 1..LastUsedLine, trailing blanks removed, each followed by CR, joined
// and cut into 50-character pieces counted from the end (the first piece holds the 0..49
// left over); the pieces are chained in text order and the entry's link names the first.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "data/editor_buffers.h"
#include "data/package_record.h"
#include "data/search_list.h"
#include "store/btree_index.h"
#include "store/record_file.h"

namespace disklore {

// Key lengths of the indexes.
constexpr int CategoryKeyLength = 16;
constexpr int ListKeyLength = 50;

// Marker keys of every index: LowMarker sorts below every real key, HighMarker above every
// key that starts below 7Fh. Walks step over them and wrap from one to the other.
extern const std::string LowMarker;   // "\x1F"
extern const std::string HighMarker;  // "\x7F"

// Damage the store itself finds in the text file (shown as "Catalogue file damaged: ...").
constexpr uint16_t DamageTextLoop = 1016;        // a text chain comes back to one of its pieces
constexpr uint16_t DamageTextReference = 1017;   // a text link outside DISKLORE.DB2
constexpr uint16_t DamageEntryReference = 1018;  // an entry number outside DISKLORE.DB1

// A free home drive needs more than this for new entries to be accepted.
constexpr int64_t MinimumFreeSpace = 9200;

// The six files, open for the whole run; the index handles also hold the list positions.
extern DataFile PackageFile;     // DISKLORE.DB1
extern DataFile TextFile;        // DISKLORE.DB2
extern IndexFile CategoryIndex;  // DISKLORE.DX1
extern IndexFile PackageIndex;   // DISKLORE.DX2
extern IndexFile FileIndex;      // DISKLORE.DX3
extern IndexFile LabelIndex;     // DISKLORE.DX4

// The home drive had more than 9,200 bytes free at the last OpenDatabase or AddEntry.
extern bool DiskSpaceOk;

// The entry the main menu's commands start from; set from OpenDatabase and by the commands.
extern int32_t CurrentRecord;
// The list the walks work on: 1 Package Names (DX2), 2 File Names (DX3), 3 Label Names
// (DX4), 4 Search List; 2 at start-up. Defined here, set by the list browser and the
// Listing commands.
extern uint8_t ListKind;
// What an entry count counts: the catalogue's entries or the Search List's slots in use.
enum class EntrySource : uint8_t { Catalogue, SearchList };

// ---- texts and keys ----------------------------------------------------------------------
// Self-inverse: applying it twice gives the text back (cut to 50 characters).
std::string Scramble(std::string_view text);
// The same on n characters in place (n at most 50).
void ScrambleChars(char* s, std::size_t n);
// A stored text field (length byte, then its scrambled characters) read plainly into out
// (room for width characters); the length byte is held to the field's width. Its length.
std::size_t UnscrambleField(const uint8_t* stored, std::size_t width, char* out);
// Its first character alone, blank for an empty field (what a blank-padded key starts with).
char UnscrambledFirstChar(const uint8_t* stored, std::size_t width);
// The character sequence a buffer is stored as (lines trimmed, each ended by CR).
std::string EncodeText(const EditorBuffer& buffer);
// DX3 and DX4 keys of an entry whose text fields are at full width (50 characters each).
std::string FileKey(const PackageRecord& record);
std::string LabelKey(const PackageRecord& record);
// The key of an entry in the list ListKind names (for 4: the key LoadOption names).
std::string ListKey(const PackageRecord& record, uint8_t listKind);

// Texts in DISKLORE.DB2. StoreText returns the first piece. LoadText clears the buffer and
// fills at most its capacity of lines; DeleteText frees every piece of the chain. A chain
// that loops or leaves the file ends the program as a damaged file.
int32_t StoreText(const EditorBuffer& buffer, int32_t owner);
// The same for a sequence already encoded (EncodeText); an empty one still takes a piece.
int32_t StoreTextSequence(std::string sequence, int32_t owner);
void LoadText(EditorBuffer& buffer, int32_t firstPiece);
void DeleteText(int32_t firstPiece);
// The lines of a text as LoadText reads them, without a buffer: line(k, text) for lines
// 1..maxLines, as stored (a line is at most LineLength characters).
void EachTextLine(int32_t firstPiece, std::size_t maxLines,
                  const std::function<void(std::size_t, std::string_view)>& line);

// ---- opening and closing -----------------------------------------------------------------
// Opens the six files (a missing one is the fatal file error naming it), puts each list
// index on its first entry and currentRecord on the first entry in label order, loads the
// Tag List and tests the free space.
void OpenDatabase(int32_t& currentRecord);
// Closes the six files, saves the Tag List and clears the Search List.
void CloseDatabase();

// ---- entries -----------------------------------------------------------------------------
// Normalises the record in place (first letter of the package name and the file name upper
// case, categories lower case, middle dots back to blanks, fields at full width, a blank
// label becomes "(no label)"), stores it with both texts and its keys. Returns its number.
int32_t AddEntry(PackageRecord& record, const EditorBuffer& description,
                 const EditorBuffer& hardware);
// Many adds in a row (a medium loaded): while one lives, AddEntry leaves the free-space test
// (DiskSpaceOk) and the current list's place alone, and its end does both once, the list then
// standing on the last entry added, as after a single add. After a fatal report of the store
// its end does nothing more.
class AddBatch {
 public:
  AddBatch();
  ~AddBatch();
  AddBatch(const AddBatch&) = delete;
  AddBatch& operator=(const AddBatch&) = delete;

 private:
  int exceptions_;
};
// The space on the home drive that adding this entry (and, with removing > 0, removing that
// entry in the same change, as an Alter does) can need, made sure of before anything changes.
// False when the drive cannot give it, IoStatus then the disk-full code: nothing has
// changed, and the change is not to be made.
bool RoomForEntry(const PackageRecord& record, const EditorBuffer& description,
                  const EditorBuffer& hardware, int32_t removing = 0);
// The same for removing entry r.
bool RoomForRemoval(int32_t r);
// Removes the entry with its texts and list keys (its category words stay). Returns r.
int32_t RemoveEntry(int32_t r);
// The entry into record (text fields as stored, or in field form when !raw) and its texts
// into the buffers the caller passes (cleared first; filled up to their capacity).
void ReadEntry(PackageRecord& record, int32_t r, bool raw, EditorBuffer& description,
               EditorBuffer& hardware);
// The entry's record alone: no text is read and no buffer changes.
PackageRecord ReadEntryRecord(int32_t r, bool raw);
// FileName + two blanks + PackageName, cut to 50: the Tag List text of an entry.
std::string EntryTagText(int32_t r);

// A key a list walk reaches: above LowMarker and below HighMarker. Keys behind HighMarker
// (first character 7Fh or above) or in front of LowMarker are never reached.
bool WalkableKey(std::string_view key);

// ---- list walks --------------------------------------------------------------------------
// Entries in the catalogue or slots in use in the Search List; the caller knows which list
// governs the command it runs.
int32_t EntryCount(EntrySource source);
// First, Next or Previous (ListFirst, ListNext, ListPrevious) on the current list, wrapping
// at both ends. An empty list gives r = 0 and key "EMPTY".
void ListStep(uint8_t direction, int32_t& r, std::string& key);
// The current list to the entry with this key and record number (or as near as found).
void PositionList(std::string_view key, int32_t r);
// The current list to the first entry whose key is not below the prefix (circularly).
void PositionPrefix(std::string_view prefix, int32_t& r, std::string& key);

// ---- categories (DX1) --------------------------------------------------------------------
void CategorySeek(std::string& key);
std::string CategoryStep(uint8_t direction, std::string_view key);
bool CategoryIndexEmpty();

}  // namespace disklore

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

#include "common/companion_file.h"
#include "common/list_direction.h"
#include "data/editor_buffers.h"
#include "data/package_record.h"
#include "store/btree_index.h"
#include "store/catalogue_files.h"
#include "store/open_catalogue.h"
#include "store/record_file.h"

namespace disklore {

// Marker keys of every index: LowMarker sorts below every real key, HighMarker above every
// key that starts below 7Fh. Walks step over them and wrap from one to the other.
inline constexpr std::string_view LowMarker = "\x1F";
inline constexpr std::string_view HighMarker = "\x7F";

// Damage the store itself finds in the text file (shown as "Catalogue file damaged: ...").
constexpr uint16_t DamageTextLoop = 1016;        // a text chain comes back to one of its pieces
constexpr uint16_t DamageTextReference = 1017;   // a text link outside DISKLORE.DB2
constexpr uint16_t DamageEntryReference = 1018;  // an entry number outside DISKLORE.DB1

// A free home drive needs more than this for new entries to be accepted.
constexpr int64_t MinimumFreeSpace = 9200;

// The six files (Catalogue().PackageFile ... LabelIndex), DiskSpaceOk and CurrentRecord are
// fields of the open catalogue's record (store/open_catalogue.h), open for the whole run.
// Walks over the lists hold their positions themselves (ListWalk, IndexCursor), none is kept
// in the files' handles.
// The catalogue's three lists, by the index behind each; the codes are those the program's
// list kinds give them.
enum class CatalogueList : uint8_t { PackageNames = 1, FileNames = 2, LabelNames = 3 };

// One walk over one of the lists: which list, and where in it the walk stands. Whoever walks
// holds the walk (the screens theirs, a search or a tool its own), so walks never move each
// other. An entry added or removed leaves every walk over the changed lists standing nowhere
// until it is placed again (ListStep First, PositionList, PositionPrefix); a step from
// nowhere starts at the first or last entry.
struct ListWalk {
  CatalogueList List = CatalogueList::FileNames;
  IndexCursor At;
};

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
// The key of an entry in one of the lists.
std::string ListKey(const PackageRecord& record, CatalogueList list);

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
// Opens the six files (a missing one is the fatal file error naming it), puts currentRecord
// on the first entry in label order, loads the companion and puts it under the journal,
// takes out of it what no longer names its entry, and tests the free space.
void OpenDatabase(int32_t& currentRecord, const CatalogueCompanion& companion = {});
// Closes the six files and saves the companion.
void CloseDatabase();

// ---- entries -----------------------------------------------------------------------------
// Normalises the record in place (first letter of the package name and the file name upper
// case, categories lower case, middle dots back to blanks, fields at full width, a blank
// label becomes "(no label)"), stores it with both texts and its keys. Returns its number.
int32_t AddEntry(PackageRecord& record, const EditorBuffer& description,
                 const EditorBuffer& hardware);
// Many adds in a row (a medium loaded): while one lives, AddEntry leaves the free-space test
// (DiskSpaceOk) alone, and its end makes it once. After a fatal report of the store its end
// does nothing more.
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
// Alters entry r into record with its texts, as one journalled change: after a crash or a
// failed write the entry is there as it was or as altered, never both and never neither.
// The altered entry gets a new number; what the caller keeps of the entry by its number
// (a Tag List slot, Search List slots) is moved by `renumbered(old, new)`, which runs inside
// the same change. The room is the caller's to make sure of first (RoomForEntry with r).
using EntryRenumbered = std::function<void(int32_t oldNumber, int32_t newNumber)>;
int32_t AlterEntry(int32_t r, PackageRecord& record, const EditorBuffer& description,
                   const EditorBuffer& hardware, const EntryRenumbered& renumbered = {});
// The entry into record (text fields as stored, or in field form when !raw) and its texts
// into the buffers the caller passes (cleared first; filled up to their capacity).
void ReadEntry(PackageRecord& record, int32_t r, bool raw, EditorBuffer& description,
               EditorBuffer& hardware);
// The entry's record alone: no text is read and no buffer changes.
PackageRecord ReadEntryRecord(int32_t r, bool raw);
// FileName + two blanks + PackageName, cut to 50: the Tag List text of an entry.
constexpr std::size_t EntryTagWidth = 50;
std::string EntryTagText(int32_t r);
// Record r holds an entry (its package name's key in DX2 refers to it) whose EntryTagText is
// text.
bool EntryNamed(int32_t r, const std::string& text);

// A key a list walk reaches: above LowMarker and below HighMarker. Keys behind HighMarker
// (first character 7Fh or above) or in front of LowMarker are never reached.
bool WalkableKey(std::string_view key);

// ---- list walks --------------------------------------------------------------------------
// Entries in the catalogue.
int32_t EntryCount();
// The walk where OpenDatabase leaves the lists: ClearPosition and two steps forward, the first
// onto LowMarker, the second onto the first entry (HighMarker when there is none); r is the
// data reference reached.
void StartWalk(ListWalk& walk, int32_t& r);
// First, Next or Previous (ListFirst, ListNext, ListPrevious) on the walk's list, wrapping
// at both ends. An empty catalogue gives r = 0 and key "EMPTY".
void ListStep(ListWalk& walk, uint8_t direction, int32_t& r, std::string& key);
// The walk to the entry with this key and record number (or as near as found).
void PositionList(ListWalk& walk, std::string_view key, int32_t r);
// The walk to the first entry whose key is not below the prefix (circularly).
void PositionPrefix(ListWalk& walk, std::string_view prefix, int32_t& r, std::string& key);

// ---- categories (DX1) --------------------------------------------------------------------
// A walk over the category words keeps its place in a cursor of its own: CategorySeek
// places it, CategoryStep moves on from there.
void CategorySeek(IndexCursor& at, std::string& key);
std::string CategoryStep(IndexCursor& at, uint8_t direction, std::string_view key);
bool CategoryIndexEmpty();

}  // namespace disklore

// Catalogue entries: record layout, scrambling, normalisation, keys, texts, removal, and what
// the files on disk hold after each change.
#include <filesystem>

#include "common/stamp_text.h"
#include "data/tag_list.h"
#include "package_store_fixture.h"
#include "store/journal.h"

namespace disklore {
namespace {

using testing::CatalogueTest;
using KeyList = std::vector<std::pair<std::string, int32_t>>;

// An unused category in stored form, blanks to the full word width; in field form the same slot
// holds middle dots.
const std::string Blank16(16, ' ');

// Compares the whole key, padding included, so callers must pass the text at its full width. The
// reference must match as well, which tells apart entries with equal keys.
bool HasKey(IndexFile& index, const std::string& key, int32_t ref) {
  for (const auto& [k, r] : CatalogueTest::Keys(index))
    if (k == key && r == ref) return true;
  return false;
}

// Each text is a length byte followed by its full width, which gives the offsets: 1 + 50 = 51 for
// the file name, then 13 more for the label at 64, 21 for the location at 85 and 26 for the
// categories at 111. Six categories of 17 bytes end at 213, and the numbers fill the rest up to
// 229.
TEST(PackageRecordLayout, FieldsSitAtTheirOffsetsAndComeBack) {
  PackageRecord r;
  r.PackageName = "Name";
  r.FileName = "FILE.EXT";
  r.LabelName = "LABEL";
  r.Location = "\\DIR";
  // A different digit in each slot makes swapped or shifted categories show.
  for (std::size_t i = 0; i < CategoryCount; ++i) r.Categories[i] = "cat" + std::to_string(i);
  // Four different bytes reveal the byte order, and the negative link below shows that the sign
  // survives.
  r.DescriptionLink = 0x01020304;
  r.HardwareLink = -2;
  r.Stamp = 0x1E2A7C41;
  r.FromDiskette = 1;
  r.Reserved1 = 7;
  r.Reserved2 = 0xBEEF;
  std::array<uint8_t, PackageRecordSize> b{};
  EncodePackageRecord(r, b.data());
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 5), "Name");
  EXPECT_EQ(b[51], 8);
  EXPECT_EQ(std::string(b.begin() + 52, b.begin() + 60), "FILE.EXT");
  EXPECT_EQ(b[64], 5);
  EXPECT_EQ(b[85], 4);
  for (std::size_t i = 0; i < CategoryCount; ++i) {
    EXPECT_EQ(b[111 + 17 * i], 4);
    // The digit follows the length byte and "cat", so it is 4 bytes into the slot; for the last
    // category that is 111 + 85 + 4 = 200.
    EXPECT_EQ(b[111 + 17 * i + 4], '0' + i);
  }
  EXPECT_EQ(GetI32(b.data(), 213), 0x01020304);
  EXPECT_EQ(b[213], 0x04);  // least significant byte first
  EXPECT_EQ(GetI32(b.data(), 217), -2);
  EXPECT_EQ(GetI32(b.data(), 221), 0x1E2A7C41);
  EXPECT_EQ(b[225], 1);
  EXPECT_EQ(b[226], 7);
  EXPECT_EQ(GetU16(b.data(), 227), 0xBEEF);

  PackageRecord back = DecodePackageRecord(b.data());
  EXPECT_EQ(back.PackageName, r.PackageName);
  EXPECT_EQ(back.Location, r.Location);
  EXPECT_EQ(back.Categories, r.Categories);
  EXPECT_EQ(back.HardwareLink, -2);
  EXPECT_EQ(back.Reserved2, 0xBEEF);

  // The piece takes 1 + 50 bytes, so the next link sits at 51 and the owner at 55.
  TextRecord t{"piece", 0x7FFFFFFF, 12};
  std::array<uint8_t, TextRecordSize> tb{};
  EncodeTextRecord(t, tb.data());
  EXPECT_EQ(tb[0], 5);
  EXPECT_EQ(GetI32(tb.data(), 51), 0x7FFFFFFF);
  EXPECT_EQ(GetI32(tb.data(), 55), 12);
  TextRecord tback = DecodeTextRecord(tb.data());
  EXPECT_EQ(tback.Piece, "piece");
  EXPECT_EQ(tback.Owner, 12);
}

// A new entry is in field form, each text filled to its width with middle dots, while a zero link
// stands for no text.
TEST(PackageRecordLayout, BlankNewEntryIsMiddleDotsAtFullWidth) {
  PackageRecord r = BlankNewEntryRecord();
  EXPECT_EQ(r.PackageName, std::string(50, MiddleDot));
  EXPECT_EQ(r.FileName, std::string(12, MiddleDot));
  EXPECT_EQ(r.LabelName, std::string(20, MiddleDot));
  EXPECT_EQ(r.Location, std::string(25, MiddleDot));
  for (const auto& c : r.Categories) EXPECT_EQ(c, std::string(16, MiddleDot));
  EXPECT_EQ(r.Stamp, 0);
  EXPECT_EQ(r.DescriptionLink, 0);
}

// One function both hides and restores a text, so applying it twice must give the input back for
// any byte values, zero included.
TEST(ScrambleText, IsItsOwnInverseAndKeepsTheLength) {
  std::string all;
  // All 256 byte values, from which two stretches of 50 are taken below: 0 to 49 and 200 to 249.
  for (int c = 0; c < 256; ++c) all += char(c);
  const std::vector<std::string> texts = {"",
                                          "A",
                                          "ab",
                                          "abc",
                                          "Word processor",
                                          std::string(50, ' '),
                                          std::string(50, 'x'),
                                          all.substr(0, 50),
                                          all.substr(200, 50),
                                          std::string(1, '\0') + "zero first"};
  for (const std::string& t : texts) {
    std::string s = Scramble(t);
    EXPECT_EQ(s.size(), t.size());
    EXPECT_EQ(Scramble(s), t);
    // An empty text cannot differ from itself, and a single character is not required to change.
    if (t.size() >= 2) {
      EXPECT_NE(s, t) << "left readable: " << t;
    }
  }
  // Longer texts are cut to a piece's width first.
  EXPECT_EQ(Scramble(Scramble(std::string(60, 'q'))), std::string(50, 'q'));
}

// Follows one entry from the form through AddEntry into the record, the four indexes and the bytes
// on disk. The input has mixed case and no label, so each normalising rule has something to
// change.
TEST_F(CatalogueTest, AddEntryNormalisesStoresScrambledAndKeysTheEntry) {
  Open();
  PackageRecord in =
      FormEntry("word processor", "readme.txt", "", {"DOS", "Text Tools"}, 0, "\\apps");
  in.FromDiskette = 1;
  SetText(Editors.Description, {"A description"});
  SetText(Editors.Hardware, {});
  int32_t r = AddEntry(in, Editors.Description, Editors.Hardware);
  EXPECT_EQ(r, 2);  // record 1 is the placeholder
  EXPECT_EQ(EntryCount(), 1);

  // The caller's record is normalised in place.
  const std::string name = PadTo("Word processor", 50);
  const std::string file = PadTo("README.TXT", 12);
  const std::string label = PadTo("(no label)", 20);
  // The name gets a capital first letter, the file name goes to upper case, an empty label becomes
  // "(no label)" and categories go to lower case; each is then padded with blanks.
  EXPECT_EQ(in.PackageName, name);
  EXPECT_EQ(in.FileName, file);
  EXPECT_EQ(in.LabelName, label);
  EXPECT_EQ(in.Location, PadTo("\\apps", 25));
  EXPECT_EQ(in.Categories[0], PadTo("dos", 16));
  EXPECT_EQ(in.Categories[1], PadTo("text tools", 16));
  EXPECT_EQ(in.Categories[2], Blank16);

  // Read back as stored, and in field form.
  PackageRecord out;
  // With true the record comes back in stored form, padded with blanks; with false, below, in
  // field form, padded with middle dots.
  ReadEntry(out, r, true, Editors.Description, Editors.Hardware);
  EXPECT_EQ(out.PackageName, name);
  EXPECT_EQ(out.LabelName, label);
  EXPECT_EQ(out.Categories[1], PadTo("text tools", 16));
  EXPECT_EQ(out.FromDiskette, 1);
  EXPECT_GT(out.DescriptionLink, 0);
  EXPECT_EQ(out.HardwareLink, 0);
  EXPECT_EQ(TextOf(Editors.Description), std::vector<std::string>{"A description"});
  ReadEntry(out, r, false, Editors.Description, Editors.Hardware);
  EXPECT_EQ(out.LabelName, FieldText("(no label)", 20));
  EXPECT_EQ(out.Categories[5], std::string(16, MiddleDot));

  // Looking an entry up leaves the texts being edited alone: the record alone, or the texts
  // into the caller's own buffers.
  SetText(Editors.Description, {"being edited"});
  EditorBuffer description = Editors.Description, hardware = Editors.Hardware;
  EXPECT_EQ(ReadEntryRecord(r, false).LabelName, out.LabelName);
  ReadEntry(out, r, true, description, hardware);
  EXPECT_EQ(TextOf(description), std::vector<std::string>{"A description"});
  EXPECT_EQ(TextOf(Editors.Description), std::vector<std::string>{"being edited"});

  // The keys are the plain texts.
  const std::string stamp = StampText(0);
  EXPECT_TRUE(HasKey(Catalogue().PackageIndex, name, r));
  // File name, label and stamp are joined by single blanks: 12 + 1 + 20 + 1 + 16 = 50 characters.
  // The label index holds the same parts with label and file name exchanged.
  EXPECT_TRUE(HasKey(Catalogue().FileIndex, file + " " + label + " " + stamp, r));
  EXPECT_TRUE(HasKey(Catalogue().LabelIndex, label + " " + file + " " + stamp, r));
  KeyList categories = Keys(Catalogue().CategoryIndex);
  EXPECT_EQ(categories.size(), 4u);  // the two markers and the two words; no blank word
  // A category key refers to 1 and not to the entry's record, so the word does not belong to any
  // one entry.
  EXPECT_TRUE(HasKey(Catalogue().CategoryIndex, PadTo("dos", 16), 1));
  EXPECT_TRUE(HasKey(Catalogue().CategoryIndex, PadTo("text tools", 16), 1));

  // On disk the text fields are scrambled: no plain name anywhere in the record file.
  Bytes db1 = ReadHost("DISKLORE.DB1");
  std::string raw(db1.begin(), db1.end());
  EXPECT_EQ(raw.find("README.TXT"), std::string::npos);
  EXPECT_EQ(raw.find("Word processor"), std::string::npos);
  EXPECT_EQ(raw.find("(no label)"), std::string::npos);
}

// Both keys are built from the record in stored form, where the padding keeps each part at a fixed
// place.
TEST_F(CatalogueTest, KeysCarryTheStampAndAreFiftyCharacters) {
  Open();
  const int32_t stamp = int32_t(PackDosStamp(DosDateTime{1995, 5, 7, 0, 15, 4, 0, 0}));
  int32_t r = Add(FormEntry("Pkg", "a.zip", "DISK 7", {}, stamp));
  PackageRecord e;
  ReadEntry(e, r, true, Editors.Description, Editors.Hardware);
  EXPECT_EQ(FileKey(e), PadTo("A.ZIP", 12) + " " + PadTo("DISK 7", 20) + " " + StampText(stamp));
  EXPECT_EQ(FileKey(e).size(), 50u);
  // The part before the stamp is 20 + 1 + 12 + 1 = 34 characters.
  EXPECT_EQ(LabelKey(e).substr(0, 34), PadTo("DISK 7", 20) + " " + PadTo("A.ZIP", 12) + " ");
  EXPECT_NE(StampText(stamp), Blank16);
  EXPECT_TRUE(HasKey(Catalogue().LabelIndex, LabelKey(e), r));
}

// A text and the lengths of the pieces it must be cut into; the closing return of each line counts
// as a character.
struct TextCase {
  const char* what;
  std::vector<std::string> lines;
  std::vector<std::size_t> pieces;  // characters per piece, in chain order
};

// Pieces of 50 are taken from the end and the first piece holds what is left. With 99 characters
// (48 + 1 + 49 + 1) that gives 49 and 50. An exact multiple leaves nothing, so 50 characters give
// an empty first piece and one of 50.
TEST_F(CatalogueTest, TextsAreCutIntoPiecesFromTheEnd) {
  const std::vector<TextCase> cases = {
      {"one short line", {"Hello"}, {6}},
      {"trailing blanks are not stored", {"abc      "}, {4}},
      {"exactly 50", {std::string(49, 'a')}, {0, 50}},
      {"99 characters", {std::string(48, 'a'), std::string(49, 'b')}, {49, 50}},
      {"exactly 100", {std::string(49, 'a'), std::string(49, 'b')}, {0, 50, 50}},
      {"blank line inside", {"x", "", "y"}, {5}},
  };
  Open();
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one catalogue, so the pieces of each are counted against the number in use
    // before it.
    int32_t before = UsedRecordCount(Catalogue().TextFile);
    int32_t r = Add(FormEntry("T", "t", "l"), c.lines);
    PackageRecord e;
    ReadEntry(e, r, true, Editors.Description, Editors.Hardware);
    EXPECT_EQ(UsedRecordCount(Catalogue().TextFile) - before, int32_t(c.pieces.size()));

    std::string expected;
    // What the joined pieces must spell: each line without its trailing blanks, then a return, so
    // the blank line inside the last case is a return alone.
    for (const auto& line : c.lines) expected += TrimRight(line) + "\r";
    std::string joined;
    std::vector<std::size_t> lengths;
    int32_t piece = e.DescriptionLink;
    std::array<uint8_t, TextRecordSize> bytes{};
    // The limit of 10 ends the walk if the chain loops; the longest case here has 3 pieces.
    while (piece != TextChainEnd && lengths.size() < 10) {
      ReadRecord(Catalogue().TextFile, piece, bytes.data());
      TextRecord t = DecodeTextRecord(bytes.data());
      // Each piece carries the record number of its entry, not just the first one.
      EXPECT_EQ(t.Owner, r);
      lengths.push_back(t.Piece.size());
      // Pieces are scrambled one by one, so each is restored before joining.
      joined += Scramble(t.Piece);
      piece = t.Next;
    }
    EXPECT_EQ(lengths, c.pieces);
    EXPECT_EQ(joined, expected);
    std::vector<std::string> trimmed;
    for (const auto& line : c.lines) trimmed.push_back(TrimRight(line));
    EXPECT_EQ(TextOf(Editors.Description), trimmed);
  }
}

// An entry without texts uses no text record at all. For the second entry both buffers are filled
// with other text first, so the lines found afterwards must come from the file.
TEST_F(CatalogueTest, EmptyTextsGiveNoLinkAndBothTextsComeBack) {
  Open();
  int32_t r = Add(FormEntry("P", "f", "l"));
  PackageRecord e;
  ReadEntry(e, r, true, Editors.Description, Editors.Hardware);
  EXPECT_EQ(e.DescriptionLink, 0);
  EXPECT_EQ(e.HardwareLink, 0);
  EXPECT_EQ(UsedRecordCount(Catalogue().TextFile), 0);

  r = Add(FormEntry("Q", "g", "l"), {"desc 1", "desc 2"}, {"VGA", "", "2 MB"});
  SetText(Editors.Description, {"stale"});
  SetText(Editors.Hardware, {"stale"});
  ReadEntry(e, r, true, Editors.Description, Editors.Hardware);
  EXPECT_EQ(TextOf(Editors.Description), (std::vector<std::string>{"desc 1", "desc 2"}));
  EXPECT_EQ(TextOf(Editors.Hardware), (std::vector<std::string>{"VGA", "", "2 MB"}));
  // Lines in a buffer are padded to the full width; TextOf is compared with the short texts above,
  // so the padding has to be checked here.
  for (const auto& line : Editors.Hardware.Lines) EXPECT_EQ(line.size(), std::size_t(LineLength));
}

TEST_F(CatalogueTest, LoadTextNeverFillsMoreLinesThanTheBufferHolds) {
  Open();
  std::vector<std::string> lines;
  for (int i = 1; i <= 60; ++i) lines.push_back("line " + std::to_string(i));
  int32_t r = Add(FormEntry("Long", "long.txt", "l"), lines);
  PackageRecord e;
  ReadEntry(e, r, true, Editors.Description, Editors.Hardware);
  // Stops here if the Description buffer did not take all 60 lines, since the cut below would then
  // prove nothing.
  ASSERT_EQ(TextOf(Editors.Description), lines);

  // The 60-line Description text into the 50-line Hardware buffer.
  LoadText(Editors.Hardware, e.DescriptionLink);
  EXPECT_EQ(Editors.Hardware.Lines.size(), 50u);
  EXPECT_EQ(LastUsedLine(Editors.Hardware), 50);
  EXPECT_EQ(TrimRight(Editors.Hardware.Lines[49]), "line 50");
}

TEST_F(CatalogueTest, RemoveEntryTakesTextsAndListKeysButLeavesCategoryWords) {
  Open();
  // The Description is 70 + 1 + 1 + 1 = 73 characters, cut into pieces of 23 and 50; the Hardware
  // text fits in one piece.
  int32_t a =
      Add(FormEntry("Alpha", "a.exe", "L1", {"games"}), {std::string(70, 'd'), "x"}, {"hw"});
  int32_t b = Add(FormEntry("Beta", "b.exe", "L1", {"tools"}), {"keep"});
  int32_t textsWithBoth = UsedRecordCount(Catalogue().TextFile);
  PackageRecord ea;
  // Read before the removal, because the file and label keys looked for afterwards are built from
  // this record.
  ReadEntry(ea, a, true, Editors.Description, Editors.Hardware);

  EXPECT_EQ(RemoveEntry(a), a);
  EXPECT_EQ(EntryCount(), 1);
  EXPECT_EQ(UsedRecordCount(Catalogue().TextFile), textsWithBoth - 3);  // 2 + 1 pieces of Alpha
  EXPECT_FALSE(HasKey(Catalogue().PackageIndex, PadTo("Alpha", 50), a));
  EXPECT_FALSE(HasKey(Catalogue().FileIndex, FileKey(ea), a));
  EXPECT_FALSE(HasKey(Catalogue().LabelIndex, LabelKey(ea), a));
  // The word stays although no remaining entry uses it, as its key holds no reference to an entry.
  EXPECT_TRUE(HasKey(Catalogue().CategoryIndex, PadTo("games", 16), 1));
  // Beta and the two markers.
  EXPECT_EQ(Keys(Catalogue().PackageIndex).size(), 3u);

  PackageRecord eb;
  ReadEntry(eb, b, true, Editors.Description, Editors.Hardware);
  // Beta's text shows that freeing Alpha's pieces left the neighbouring chain alone.
  EXPECT_EQ(TextOf(Editors.Description), std::vector<std::string>{"keep"});
}

// Alters by hand, a removal followed by an add. The freed record is the first one taken again, so
// the entry gets its old number as long as nothing else is added in between.
TEST_F(CatalogueTest, AlteringAnEntryKeepsItsRecordNumber) {
  Open();
  int32_t a = Add(FormEntry("Alpha", "a.exe", "L1"), {"old text"});
  int32_t b = Add(FormEntry("Beta", "b.exe", "L1"));
  RemoveEntry(a);
  int32_t again = Add(FormEntry("Alpha II", "a.exe", "L2"), {"new text", "more"});
  EXPECT_EQ(again, a);
  EXPECT_NE(again, b);
  PackageRecord e;
  ReadEntry(e, again, true, Editors.Description, Editors.Hardware);
  EXPECT_EQ(TrimRight(e.PackageName), "Alpha II");
  EXPECT_EQ(TextOf(Editors.Description), (std::vector<std::string>{"new text", "more"}));
  EXPECT_TRUE(HasKey(Catalogue().PackageIndex, PadTo("Alpha II", 50), a));
  EXPECT_EQ(EntryCount(), 2);
}

// AlterEntry does the removal and the add as one change and calls back with the old and new
// numbers before that change is written to the journal. Whatever refers to an entry by number can
// so be moved along within the same change.
TEST_F(CatalogueTest, AlterEntryReplacesTheEntryAndTellsTheNewNumberInsideTheChange) {
  Open();
  const int32_t a = Add(FormEntry("Alpha", "a.exe", "L1"), {"old text"});
  const int32_t b = Add(FormEntry("Beta", "b.exe", "L1"));
  PackageRecord altered = FormEntry("Alpha II", "a2.exe", "L2");
  SetText(Editors.Description, {"new text"});
  SetText(Editors.Hardware, {});
  // One journal frame for the whole Alter, written after the caller's part has run.
  const int64_t framesBefore = Catalogue().JournalStats.frames;
  int32_t told[2] = {0, 0};
  // Stays -1 if the callback is not run, which can equal no frame count.
  int64_t framesWhenTold = -1;
  const int32_t now =
      AlterEntry(a, altered, Editors.Description, Editors.Hardware, [&](int32_t from, int32_t to) {
        told[0] = from;
        told[1] = to;
        framesWhenTold = Catalogue().JournalStats.frames;
      });
  EXPECT_EQ(told[0], a);
  EXPECT_EQ(told[1], now);
  // No frame had been written when the callback ran, and exactly one has been afterwards.
  EXPECT_EQ(framesWhenTold, framesBefore);
  EXPECT_EQ(Catalogue().JournalStats.frames, framesBefore + 1);
  // The new number may be the old one again, but it must not be that of the other entry.
  EXPECT_NE(now, b);
  EXPECT_EQ(EntryCount(), 2);
  // Only the altered form is in the lists.
  EXPECT_FALSE(HasKey(Catalogue().PackageIndex, PadTo("Alpha", 50), a));
  EXPECT_TRUE(HasKey(Catalogue().PackageIndex, PadTo("Alpha II", 50), now));
  EXPECT_EQ(Keys(Catalogue().FileIndex).size(), 4u);  // the two entries and the two markers
  PackageRecord e;
  ReadEntry(e, now, true, Editors.Description, Editors.Hardware);
  EXPECT_EQ(TrimRight(e.FileName), "A2.EXE");
  EXPECT_EQ(TrimRight(e.LabelName), "L2");
  EXPECT_EQ(TextOf(Editors.Description), std::vector<std::string>{"new text"});
}

// The full text would be 12 + 2 + 44 = 58 characters, so the last 8 are lost and 36 of the name
// remain.
TEST_F(CatalogueTest, EntryTagTextIsFileNameTwoBlanksAndNameCutToFifty) {
  Open();
  int32_t r = Add(FormEntry("A package name long enough to pass the limit", "setup.exe", "l"));
  std::string t = EntryTagText(r);
  EXPECT_EQ(t.size(), 50u);
  EXPECT_EQ(t,
            CutTo(PadTo("SETUP.EXE", 12) + "  A package name long enough to pass the limit", 50));
}

// Closes and opens again with everything held in memory emptied in between, so entries, texts,
// categories and tags must all come back from disk.
TEST_F(CatalogueTest, EntriesAndTextsSurviveCloseAndReopen) {
  Open();
  int32_t a = Add(FormEntry("Zeta", "z.com", "B-DISK", {"util"}), {"zeta text"}, {"EGA"});
  // Beta's counterpart here has 76 + 1 + 3 + 1 = 81 characters, so its chain of two pieces is read
  // back too.
  int32_t b = Add(FormEntry("Eta", "e.com", "A-DISK"), {std::string(76, 'w'), "end"});
  TagList[TagSlotOf(0)] = {b, EntryTagText(b)};
  CloseDatabase();

  ClearPageCache();
  // Emptied so that the tag found below must have been loaded by the open.
  TagList = {};
  // A value no record has, so the check below proves that the open set it.
  int32_t current = -1;
  OpenDatabase(current, TagListCompanion());
  EXPECT_EQ(current, b);  // first in label order: A-DISK
  EXPECT_EQ(EntryCount(), 2);
  EXPECT_TRUE(IsTagged(b));
  PackageRecord e;
  ReadEntry(e, a, true, Editors.Description, Editors.Hardware);
  EXPECT_EQ(TrimRight(e.PackageName), "Zeta");
  EXPECT_EQ(TextOf(Editors.Description), std::vector<std::string>{"zeta text"});
  EXPECT_EQ(TextOf(Editors.Hardware), std::vector<std::string>{"EGA"});
  ReadEntry(e, b, true, Editors.Description, Editors.Hardware);
  EXPECT_EQ(TextOf(Editors.Description), (std::vector<std::string>{std::string(76, 'w'), "end"}));
  EXPECT_FALSE(CategoryIndexEmpty());
  Walk.List = CatalogueList(1);
  // Three steps over two entries: after the last one the walk goes round to the first.
  EXPECT_EQ(WalkList(3), (std::vector<int32_t>{b, a, b}));
}

// Every change is flushed: a copy of the files taken right after it, without closing,
// is a complete catalogue.
TEST_F(CatalogueTest, FilesOnDiskAreCompleteAfterEachChange) {
  Open();
  int32_t a = Add(FormEntry("First", "one.txt", "L"), {"text one"});
  int32_t b = Add(FormEntry("Second", "two.txt", "L"), {"text two"});
  // Leaves a free record behind, so the copy must also hold an up-to-date free chain.
  RemoveEntry(a);
  const std::string copy = dir_ + "/copy";
  std::filesystem::create_directory(copy);
  for (const char* name : {"DISKLORE.DB1", "DISKLORE.DB2", "DISKLORE.DX1", "DISKLORE.DX2",
                           "DISKLORE.DX3", "DISKLORE.DX4"})
    std::filesystem::copy_file(HostPath(name), copy + "/" + name);

  // Open the copy in place of the original.
  ClearPageCache();
  // From here on the catalogue names lead to the copy's directory.
  InitDosLayer(copy);
  int32_t current = 0;
  OpenDatabase(current, TagListCompanion());
  EXPECT_EQ(EntryCount(), 1);
  EXPECT_EQ(current, b);
  PackageRecord e;
  ReadEntry(e, b, true, Editors.Description, Editors.Hardware);
  EXPECT_EQ(TextOf(Editors.Description), std::vector<std::string>{"text two"});
  // The freed record is reused first: the header with the free chain was written too.
  EXPECT_EQ(Add(FormEntry("Third", "three.txt", "L")), a);
}

TEST_F(CatalogueTest, DebugTraceOfOpening) {
  // Set before Open, because the line is written while the catalogue is being opened. No entry has
  // been added, yet the size shown is 1.
  Program.DebugMode = true;
  Open();
  EXPECT_TRUE(ScreenHasLine("  0  0  0  0  0  0  Database size :        1"))
      << ScriptedBackend::Dump();
}

TEST_F(CatalogueTest, DiskSpaceIsTestedAtOpen) {
  Open();
  // Free space depends on the machine, so the flag is compared with the same test made here and
  // not with a fixed answer. In DOS numbering drive 3 is C.
  EXPECT_EQ(Catalogue().DiskSpaceOk, DosDiskFree(3) > 9200);
}

}  // namespace
}  // namespace disklore

namespace disklore {
namespace {

// A catalogue left open with its journal attached and pages cached: the reset closes it and
// empties the record, and the catalogue opens again as at start, the entries all there. A
// second record bound to this thread is a catalogue of its own, the process's record as it
// was once it lets go.
TEST_F(CatalogueTest, ResetPutsTheRecordBackAsAtStartAndBindingSwapsRecords) {
  Open();
  const int32_t r = Add("Reset", "RESET.EXE", "DISK 1");
  // Without an attached journal the check after the reset would pass without proving anything.
  ASSERT_TRUE(JournalAttached());
  ResetCatalogue();
  EXPECT_FALSE(JournalAttached());
  EXPECT_FALSE(Catalogue().PackageFile.file.IsOpen());
  EXPECT_FALSE(Catalogue().FileIndex.data.file.IsOpen());
  // Slots are numbered from 1 up to and including PageCacheSlots. An owner left behind would tie a
  // cached page to a file that is now closed.
  for (int slot = 1; slot <= PageCacheSlots; ++slot)
    EXPECT_EQ(Catalogue().PageCache.slots[std::size_t(slot)].owner, nullptr) << slot;
  EXPECT_EQ(Catalogue().CurrentRecord, 0);

  // The record layer is set up again before the open, since the reset has put the record back to
  // its starting state.
  InitRecordLayer();
  Open();
  EXPECT_EQ(EntryCount(), 1);
  {
    // Declared before the binding and so destroyed after it: the thread is back on the first
    // record before this one goes away.
    auto other = std::make_unique<OpenCatalogue>();
    BoundCatalogue bound(*other);
    // The new record starts closed, although the first catalogue is still open in its own record.
    EXPECT_FALSE(JournalAttached());
    EXPECT_FALSE(Catalogue().PackageFile.file.IsOpen());
  }
  // Nothing is opened again here, so the journal and the open files must have been kept in the
  // first record all along.
  EXPECT_TRUE(JournalAttached());
  EXPECT_EQ(ReadEntryRecord(r, false).FileName, FieldText("RESET.EXE", int(FileNameWidth)));
  CloseDatabase();
}

}  // namespace
}  // namespace disklore

// The entry form in New and Alter mode: typing an entry field by field and saving it, the
// checks before a save, the clear buttons, a diskette entry's pane and the File Finder in the
// file-name field.
#include <sys/stat.h>

#include "../support/fault_file_layer.h"
#include "entry_fixture.h"
#include "screen/current_list.h"

namespace disklore::testing {
namespace {

class EntryForm_ : public EntryScreens {
 protected:
  // A New form's record with these values, in field form.
  static void NewValues(const std::string& name, const std::string& file) {
    Config.NewEntry = BlankNewEntryRecord();
    Config.NewEntry.PackageName = FieldText(name, PackageNameWidth);
    Config.NewEntry.FileName = FieldText(file, FileNameWidth);
  }
};

TEST_F(EntryForm_, ANewEntryTypedFieldByFieldIsStoredNormalisedInAllThreeLists) {
  // The texts of the last new entry come from the two template files.
  WriteFile(HostPath("DISKLORE.M01"), "A word processor for letters\r\n\x1A\r\n");
  WriteFile(HostPath("DISKLORE.M02"), "640K\r\n\x1A\r\n");
  backend.Key('f').Keys("readme.txt").Key(Tab).Keys("\\DOCS").Key(Tab).Keys("DISK 1").Key(Tab);
  backend.Keys("word processor").Key(Tab).Keys("DOS").Key(Esc);
  backend.Key('s').Key('y').Key(Esc);
  RunNewEntry();
  EXPECT_TRUE(backend.ScriptDone());
  EXPECT_EQ(WindowStackDepth(), 0);

  ASSERT_EQ(EntryCount(EntrySource::Catalogue), 1);
  const int32_t r = Catalogue().CurrentRecord;
  PackageRecord stored;
  ReadEntry(stored, r, true, Editors.Description, Editors.Hardware);
  EXPECT_EQ(stored.PackageName, PadTo("Word processor", PackageNameWidth));
  EXPECT_EQ(stored.FileName, PadTo("README.TXT", FileNameWidth));
  EXPECT_EQ(stored.LabelName, PadTo("DISK 1", LabelNameWidth));
  EXPECT_EQ(stored.Location, PadTo("\\DOCS", LocationWidth));
  EXPECT_EQ(stored.Categories[0], PadTo("dos", CategoryWidth));
  EXPECT_EQ(stored.Categories[1], PadTo("", CategoryWidth));
  EXPECT_EQ(stored.FromDiskette, 0);
  EXPECT_EQ(Editors.Description.Lines[0], FitLine("A word processor for letters"));
  EXPECT_EQ(Editors.Hardware.Lines[0], FitLine("640K"));
  for (uint8_t kind : {ListPackageNames, ListFileNames, ListLabelNames})
    EXPECT_EQ(Walk(kind), std::vector<int32_t>{r}) << int(kind);

  // The form was blanked after the save, and the templates with it.
  PackageRecord blank = BlankNewEntryRecord();
  EXPECT_EQ(Config.NewEntry.PackageName, blank.PackageName);
  EXPECT_EQ(Config.NewEntry.FileName, blank.FileName);
  ClearBuffer(Editors.Description);
  EXPECT_EQ(LoadBufferFile(Editors.Description), 0);
  EXPECT_EQ(LastUsedLine(Editors.Description), 0);
}

TEST_F(EntryForm_, AfterASaveTheFormIsBlankWithDescriptionLitAndStaysOpen) {
  NewValues("Editor", "ED.EXE");
  Editors.Description.Lines[0] = FitLine("Some text");
  backend.Key('s').Key('y');
  LeaveOpen([] { EntryForm(0, 0); });
  EXPECT_EQ(EntryCount(EntrySource::Catalogue), 1);
  EXPECT_EQ(Text(19, 4, 12), Dots(12));
  EXPECT_EQ(Text(19, 6, 50), Dots(50));
  EXPECT_EQ(Text(3, 11, 47), std::string(47, ' '));
  EXPECT_EQ(Attr(3, 9), Palette[PalLitLabel]);  // " Description "
  EXPECT_EQ(Attr(39, 2), Palette[PalLabel]);    // " Save " no longer lit
  EXPECT_NE(ScriptedBackend::Row(1).find(" Enter New Information "), std::string::npos);
}

TEST_F(EntryForm_, ChecksBeforeASaveRefuseAndStoreNothing) {
  struct Case {
    std::string name, file, message;
  };
  const std::vector<Case> cases = {
      {"", "A.EXE", "Package Name can not be blank"},
      {"Editor", "", "File Name can not be blank"},
      {"Editor", "A*B.EXE", "Invalid file name or path name"},
      {"Editor", "LONGFILENAME", "Invalid file name or path name"},
      {"Editor", "A:\\DOCS\\*.*", "Invalid file name or path name"},
  };
  for (const Case& c : cases) {
    NewValues(c.name, c.file);
    backend.Key('s');
    LeaveOpen([] { EntryForm(0, 0); });
    EXPECT_TRUE(ScreenShows(c.message)) << c.file << "\n" << ScriptedBackend::Dump();
    EXPECT_EQ(EntryCount(EntrySource::Catalogue), 0);
    while (WindowStackDepth() > 0) PopScreen();
  }
  // What was typed stays for the next try.
  EXPECT_EQ(FieldValue(Config.NewEntry.FileName, false), "A:\\DOCS\\*.*");
}

TEST(DosFileNames, OnlyEightThreeNamesOfAllowedCharactersPass) {
  for (const char* good : {"A", "README.TXT", "12345678.123", "A-B_C.$$$", "FILE.", "~1!#.{}@"})
    EXPECT_TRUE(ValidDosFileName(good)) << good;
  for (const char* bad : {".TXT", "A.B.C", "123456789", "A.1234", "A B.TXT", "A:B", "A\\B", "A|B",
                          "A\"B", "A+B", "A,B", "A;B", "A=B", "A[B]", "A<B>", "A?", "*.*"})
    EXPECT_FALSE(ValidDosFileName(bad)) << bad;
}

TEST_F(EntryForm_, AFullDiskRefusesTheSaveWithMessage31InBothModes) {
  NewValues("Editor", "ED.EXE");
  Catalogue().DiskSpaceOk = false;
  backend.Key('s').Key('y');
  LeaveOpen([] { EntryForm(0, 0); });
  EXPECT_TRUE(ScreenShows("Insufficient disk space, can not add more Programs"));
  EXPECT_EQ(EntryCount(EntrySource::Catalogue), 0);
  while (WindowStackDepth() > 0) PopScreen();

  // An Alter is refused before the old entry is taken out.
  Catalogue().DiskSpaceOk = true;
  const int32_t r = Add("Alpha", "A.EXE", "D1");
  Catalogue().DiskSpaceOk = false;
  backend.Key('f').Key(Tab).Key(Tab).Key(Tab).Key(25).Keys("Zed").Key(Esc).Key('s').Key('y');
  LeaveOpen([r] { EntryForm(r, r); });
  EXPECT_TRUE(ScreenShows("Insufficient disk space, can not add more Programs"));
  ASSERT_EQ(EntryCount(EntrySource::Catalogue), 1);
  EXPECT_EQ(ReadEntryRecord(r, true).PackageName, PadTo("Alpha", PackageNameWidth));
  EXPECT_EQ(Walk(ListPackageNames), std::vector<int32_t>{r});
}

// The drive has room by its free space, but not for what the change must write: the Save is
// refused before anything changes, and the typed entry and its texts stay.
TEST_F(EntryForm_, ADriveThatCannotGiveTheChangeItsSpaceKeepsTheTypedEntry) {
  const int32_t old = Add("Alpha", "A.EXE", "D1");
  // Opened again over the layer, which knows then what space each file holds.
  CloseDatabase();
  testing_support::FaultFileLayer layer;
  SetFileLayer(&layer);
  OpenCatalogue(Catalogue().CurrentRecord);
  struct Case {
    const char* what;
    int32_t altered;  // 0: a New entry
  } cases[] = {{"new", 0}, {"alter", old}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewValues("Editor", "ED.EXE");
    Editors.Description.Lines[0] = FitLine("Typed description");
    Catalogue().DiskSpaceOk = true;
    layer.Reset();
    layer.FillDiskAt(1);
    if (c.altered)
      backend.Key('f').Key(Tab).Key(Tab).Key(Tab).Key(25).Keys("Zed").Key(Esc).Key('s').Key('y');
    else
      backend.Key('s').Key('y');
    LeaveOpen([&] { EntryForm(c.altered, c.altered); });
    EXPECT_TRUE(ScreenShows("Insufficient disk space, can not add more Programs"));
    EXPECT_TRUE(layer.Failed());
    ASSERT_EQ(EntryCount(EntrySource::Catalogue), 1);
    EXPECT_EQ(ReadEntryRecord(old, true).PackageName, PadTo("Alpha", PackageNameWidth));
    if (!c.altered) {
      EXPECT_EQ(Config.NewEntry.PackageName, FieldText("Editor", PackageNameWidth));
      EXPECT_EQ(Editors.Description.Lines[0], FitLine("Typed description"));
    }
    while (WindowStackDepth() > 0) PopScreen();
  }
  layer.Reset();
  CloseDatabase();
  SetFileLayer(nullptr);
  OpenCatalogue(Catalogue().CurrentRecord);
}

TEST_F(EntryForm_, ClearSlateBlanksTheNewEntryAndClearChangesRereadsTheStoredOne) {
  NewValues("Editor", "ED.EXE");
  Editors.Description.Lines[0] = FitLine("Some text");
  backend.Key('c');
  LeaveOpen([] { EntryForm(0, 0); });
  EXPECT_TRUE(ScreenShows("Clear Slate ?"));
  while (WindowStackDepth() > 0) PopScreen();
  backend.Key('c').Key('n');  // No keeps everything
  LeaveOpen([] { EntryForm(0, 0); });
  EXPECT_EQ(Text(19, 6, 6), "Editor");
  while (WindowStackDepth() > 0) PopScreen();

  backend.Key('c').Key('y');
  LeaveOpen([] { EntryForm(0, 0); });
  EXPECT_EQ(Text(19, 6, 50), Dots(50));
  EXPECT_EQ(Text(3, 11, 9), std::string(9, ' '));
  EXPECT_EQ(Config.NewEntry.PackageName, Dots(50));
  EXPECT_EQ(LastUsedLine(Editors.Description), 0);
  while (WindowStackDepth() > 0) PopScreen();

  const int32_t r = Add("Alpha", "A.EXE", "D1");
  backend.Key('f').Key(Tab).Key(Tab).Key(Tab).Key(25).Keys("Zed").Key(Esc);
  backend.Key('c').Key('y');
  LeaveOpen([r] { EntryForm(r, r); });
  EXPECT_NE(ScriptedBackend::Row(1).find(" Alter existing Program "), std::string::npos);
  EXPECT_EQ(Text(19, 2, 15), " Clear Changes ");
  EXPECT_EQ(Text(19, 6, 6), "Alpha" + Dots(1));
  EXPECT_EQ(ReadEntryRecord(r, true).PackageName, PadTo("Alpha", PackageNameWidth));
}

TEST_F(EntryForm_, ADisketteEntryOffersNineFieldsWithoutItsFileName) {
  const int32_t r = Add("Alpha", "A.EXE", "D1", 1);
  backend.Key('f').Keys("X");
  LeaveOpen([r] { EntryForm(r, r); });
  // The pane started on "Where is it?"; the file name shows read-only.
  EXPECT_EQ(Text(19, 5, 1), "X");
  EXPECT_EQ(Attr(19, 4), Palette[PalFieldShown]);
  EXPECT_EQ(Attr(19, 5), Palette[PalFieldEdit]);
  while (WindowStackDepth() > 0) PopScreen();

  // Tab through all nine comes back to the first without touching the file name.
  backend.Key('f');
  for (int i = 0; i < 9; ++i) backend.Key(Tab);
  backend.Keys("Y").Key(Esc).Key('s').Key('y');
  const int32_t n = EntryForm(r, r);
  EXPECT_TRUE(backend.ScriptDone());
  PackageRecord stored = ReadEntryRecord(n, true);
  EXPECT_EQ(stored.Location, PadTo("Y", LocationWidth));
  EXPECT_EQ(stored.FileName, PadTo("A.EXE", FileNameWidth));
  EXPECT_EQ(stored.FromDiskette, 1);
}

TEST_F(EntryForm_, TheFileFinderFillsNameLocationAndStampAndGoesHomeAfterwards) {
  std::string a = testing_support::MakeTempDir("drive_a");
  WriteFile(a + "/B.TXT", "b");
  WriteFile(a + "/A.TXT", "a");
  mkdir((a + "/DOCS").c_str(), 0755);
  SetDriveRoot('A', a);
  // The note for the diskette, then DOCS, A.TXT, B.TXT: the second line is A.TXT.
  backend.Key('f').Keys("a:*.*").Key(Tab).Key(' ').Extended(ScanDown).Key(Enter).Key('y');
  backend.Key(Esc);
  LeaveOpen([] { EntryForm(0, 0); });
  EXPECT_EQ(Config.NewEntry.FileName, FieldText("A.TXT", FileNameWidth));
  EXPECT_EQ(Config.NewEntry.Location, FieldText("A:\\", LocationWidth));
  EXPECT_EQ(Config.NewEntry.Stamp,
            static_cast<int32_t>(PackDosStamp(HostLocalTime(1995, 5, 7, 15, 4, 0))));
  EXPECT_EQ(Text(54, 4, 8), " 5-07-95");
  std::string current;
  DosGetCurrentDir(0, current);
  EXPECT_EQ(current, "C:\\");
  std::filesystem::remove_all(a);
}

TEST_F(EntryForm_, LeavingTheFileFinderWithoutAChoiceKeepsThePaneInTheFileNameField) {
  // Esc in the field opens the File Finder all the same; Esc there empties the name, and what
  // is typed next goes into the file-name field again.
  backend.Key('f').Keys("*.*").Key(Esc).Key(Esc).Keys("ABC").Key(Esc);
  LeaveOpen([] { EntryForm(0, 0); });
  EXPECT_EQ(Config.NewEntry.FileName, FieldText("ABC", FileNameWidth));
  while (WindowStackDepth() > 0) PopScreen();

  // A drive that is not set says so and counts as no choice.
  SetDriveRoot('D', "");
  backend.Key('f').Key(25).Keys("d:*.*").Key(Tab).Key(' ').Keys("XYZ").Key(Esc);
  LeaveOpen([] { EntryForm(0, 0); });
  EXPECT_EQ(Config.NewEntry.FileName, FieldText("XYZ", FileNameWidth));
}

TEST_F(EntryForm_, StampsOutsideTheDosRangeAreNotTakenAsDates) {
  // Before 1980 the file counts as made on the first day DOS knows; a date the catalogue
  // cannot show (beyond 2043, and beyond 2107 in any case) is stored as no stamp.
  struct Case {
    int year;
    int32_t stamp;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {1970, static_cast<int32_t>((0u << 9 | 1u << 5 | 1u) << 16), " 1-01-80"},
      {2150, 0, std::string(8, ' ')},
  };
  for (const Case& c : cases) {
    WriteFile(HostPath("OLD.TXT"), "x", c.year);
    Config.NewEntry = BlankNewEntryRecord();
    Config.NewEntry.Stamp = 12345;
    backend.Key('f').Keys("*.txt").Key(Tab).Key(Enter).Key('n').Key(Esc);
    LeaveOpen([] { EntryForm(0, 0); });
    EXPECT_EQ(Config.NewEntry.FileName, FieldText("OLD.TXT", FileNameWidth)) << c.year;
    EXPECT_EQ(Config.NewEntry.Stamp, c.stamp) << c.year;
    EXPECT_EQ(Text(54, 4, 8), c.shown) << c.year;
    while (WindowStackDepth() > 0) PopScreen();
  }
}

TEST_F(EntryForm_, AClickJustRightOfALabelStillPressesIt) {
  // " Save " is columns 39-44; 45 still counts. A blank form then says why it is not saved.
  backend.Click(45, 2);
  LeaveOpen([] { EntryForm(0, 0); });
  EXPECT_TRUE(ScreenShows("Package Name can not be blank"));
}

}  // namespace
}  // namespace disklore::testing

// The viewer's paging, marker and mouse scrolling; Ctrl-R reading a text file into a buffer.
#include "editor_fixture.h"

namespace disklore::testing {
namespace {

class Viewer : public EditorScreens {
 protected:
  // The Description viewer shows 15 lines on rows 6-20 from column 4, its marker on row 21.
  static std::string FirstShown() { return TrimRight(Text(4, 6, 74)); }
  static std::string Marker() { return Text(67, 21, 10); }
};

const std::string More = " \xAE more \xAF ";
const std::string End = " \xAE end \xAF  ";

TEST_F(Viewer, ShortTextEndsAtOnceAndDoesNotScroll) {
  for (int n = 1; n <= 3; ++n)
    Editors.Description.Lines[std::size_t(n - 1)] = FitLine("line " + std::to_string(n));
  backend.Extended(ScanDown).Extended(ScanPgDn);
  ASSERT_TRUE(LeftOpen([] { ViewBuffer(Editors.Description); }));
  EXPECT_NE(ScriptedBackend::Row(24).find("Press F10 to close window"), std::string::npos);
  EXPECT_EQ(ScriptedBackend::Row(24).find("cursor keys"), std::string::npos);
  EXPECT_EQ(Marker(), End);
  EXPECT_EQ(Attr(67, 21), ViewerAttr);
  EXPECT_EQ(FirstShown(), "line 1");
  EXPECT_EQ(Attr(4, 6), ViewerAttr);
  EXPECT_EQ(TrimRight(Text(4, 8, 74)), "line 3");
  EXPECT_EQ(Text(5, 4, 13), " Description ");
  EXPECT_EQ(Text(4, 5, 20), std::string(20, ' ')) << "no status line";
}

TEST_F(Viewer, PagingAndMarkerOfALongText) {
  for (int n = 1; n <= 40; ++n)
    Editors.Description.Lines[std::size_t(n - 1)] = FitLine("line " + std::to_string(n));
  Editors.Description.CursorRow = 3;
  Editors.Description.CursorCol = 9;
  const std::vector<std::string> before = Editors.Description.Lines;
  struct Case {
    const char* name;
    std::function<void(ScriptedBackend&)> keys;
    int first;
  } cases[] = {
      {"opens on line 1", [](ScriptedBackend&) {}, 1},
      {"Down", [](ScriptedBackend& b) { b.Extended(ScanDown).Extended(ScanDown); }, 3},
      {"Up at the top", [](ScriptedBackend& b) { b.Extended(ScanUp); }, 1},
      {"PgDn", [](ScriptedBackend& b) { b.Extended(ScanPgDn); }, 16},
      {"PgDn to the end", [](ScriptedBackend& b) { b.Extended(ScanPgDn).Extended(ScanPgDn); }, 26},
      {"Down stops at the end",
       [](ScriptedBackend& b) { b.Extended(ScanPgDn).Extended(ScanPgDn).Extended(ScanDown); }, 26},
      {"PgUp back",
       [](ScriptedBackend& b) { b.Extended(ScanPgDn).Extended(ScanPgDn).Extended(ScanPgUp); }, 11},
      {"PgUp to the top",
       [](ScriptedBackend& b) { b.Extended(ScanDown).Extended(ScanDown).Extended(ScanPgUp); }, 1},
      {"a click in the lower half scrolls down", [](ScriptedBackend& b) { b.Click(40, 15); }, 2},
      {"a click in the upper half scrolls up",
       [](ScriptedBackend& b) { b.Extended(ScanDown).Extended(ScanDown).Click(40, 8); }, 2},
      {"a held button keeps scrolling",
       [](ScriptedBackend& b) { b.MouseMove(40, 18).MouseDown().Wait(1500).MouseUp(); }, 0},
      {"a click on the frame does nothing", [](ScriptedBackend& b) { b.Click(2, 10); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.keys(backend);
    ASSERT_TRUE(LeftOpen([] { ViewBuffer(Editors.Description); }));
    EXPECT_NE(
        ScriptedBackend::Row(24).find("Use cursor keys to scroll text.  Press F10 to close window"),
        std::string::npos);
    if (c.first == 0) {
      // Held for 1.5 s at 60 ms a line: well on, but not past the end.
      int first = std::stoi(FirstShown().substr(5));
      EXPECT_GT(first, 5);
      EXPECT_LE(first, 26);
    } else {
      EXPECT_EQ(FirstShown(), "line " + std::to_string(c.first));
      EXPECT_EQ(TrimRight(Text(4, 20, 74)), "line " + std::to_string(c.first + 14));
      EXPECT_EQ(Marker(), c.first == 26 ? End : More);
    }
    CloseAll();
  }
  // Esc, F10 and a click outside the frame close it; the buffer and its cursor are untouched.
  std::string screen = ScriptedBackend::Dump();
  for (auto close : std::vector<std::function<void(ScriptedBackend&)>>{
           [](ScriptedBackend& b) { b.Key(27); }, [](ScriptedBackend& b) { b.Extended(ScanF10); },
           [](ScriptedBackend& b) { b.Click(40, 24); }}) {
    close(backend);
    ASSERT_FALSE(LeftOpen([] { ViewBuffer(Editors.Description); }));
    EXPECT_EQ(ScriptedBackend::Dump(), screen);
    EXPECT_EQ(WindowStackDepth(), 0);
  }
  EXPECT_EQ(Editors.Description.Lines, before);
  EXPECT_EQ(Editors.Description.CursorRow, 3);
  EXPECT_EQ(Editors.Description.CursorCol, 9);
}

class ReadFile : public EditorScreens {
 protected:
  // Ctrl-R, the field emptied (it starts with the name entered last), the name typed and
  // accepted.
  void AskRead(const std::string& name) { backend.Key(KeyCtrlR).Key(KeyCtrlY).Keys(name).Key(13); }
  // The same in the editor, which Esc then ends.
  void ReadInEditor(EditorBuffer& b, const std::string& name) {
    AskRead(name);
    backend.Key(27);
    ASSERT_FALSE(LeftOpen([&] { EditBuffer(b); })) << ScriptedBackend::Dump();
  }
};

TEST_F(ReadFile, IntoAnEmptyBufferAfterOneBlankLine) {
  WriteHost("NOTES.TXT",
            "one\r\ntwo\tTAB\x01X\x7F\r\n\r\nlast line\x1A"
            "after the end\r\n");
  ReadInEditor(Editors.NotePad, "notes.txt");
  EXPECT_EQ(Line(Editors.NotePad, 1), "");
  EXPECT_EQ(Line(Editors.NotePad, 2), "one");
  EXPECT_EQ(Line(Editors.NotePad, 3), "twoTABX\x7F") << "tab and control characters are removed";
  EXPECT_EQ(Line(Editors.NotePad, 4), "");
  EXPECT_EQ(Line(Editors.NotePad, 5), "last line");
  EXPECT_EQ(LastUsedLine(Editors.NotePad), 5) << "nothing after Ctrl-Z";
  EXPECT_EQ(Editors.NotePad.CursorCol, 1);
  EXPECT_EQ(Editors.NotePad.CursorRow, 1);
  EXPECT_FALSE(ScreenShows("Editor is full"));

  // A second file goes after the first, one blank line between; Hardware lines are cut to
  // its 47 columns.
  WriteHost("WIDE.TXT", std::string(60, 'w') + "\n");
  ReadInEditor(Editors.Hardware, "WIDE.TXT");
  EXPECT_EQ(Editors.Hardware.Lines[1], FitLine(std::string(47, 'w')));
  ReadInEditor(Editors.Hardware, "WIDE.TXT");
  EXPECT_EQ(LastUsedLine(Editors.Hardware), 4);
}

TEST_F(ReadFile, TheDialogRemembersTheNameAndRefusesOneThatDoesNotOpen) {
  WriteHost("A.TXT", "alpha\r\n");
  backend.Key(KeyCtrlR);
  ASSERT_TRUE(LeftOpen([] { EditBuffer(Editors.Description); }));
  EXPECT_NE(ScriptedBackend::Row(5).find(" Enter File Name or *.* "), std::string::npos);
  EXPECT_EQ(Ch(7, 5), 0xDA);
  EXPECT_EQ(Ch(65, 9), 0xD9);
  EXPECT_EQ(Text(57, 9, 6), "[ OK ]");
  EXPECT_EQ(Attr(57, 9), 0x0E);
  EXPECT_EQ(Attr(11, 7), 0x70) << "the blank before the field";
  EXPECT_EQ(Text(12, 7, 3), "\xFA\xFA\xFA");
  EXPECT_EQ(Attr(12, 7), 0x70);
  CloseAll();

  // A name that does not open: message 24 and the dialog stays; Esc then reads nothing.
  AskRead("missing.txt");
  ASSERT_TRUE(LeftOpen([] { EditBuffer(Editors.Description); }));
  EXPECT_TRUE(ScreenShows("Invalid file name or path name")) << ScriptedBackend::Dump();
  CloseAll();
  AskRead("missing.txt");
  backend.Key(' ');
  ASSERT_TRUE(LeftOpen([] { EditBuffer(Editors.Description); }));
  EXPECT_TRUE(ScreenShows(" Enter File Name or *.* "));
  EXPECT_FALSE(ScreenShows("Invalid file name"));
  CloseAll();
  backend.Key(KeyCtrlR).Key(27).Key(27);
  ASSERT_FALSE(LeftOpen([] { EditBuffer(Editors.Description); }));
  EXPECT_EQ(LastUsedLine(Editors.Description), 0);

  // The field starts with the name entered last; a click on [ OK ] accepts it.
  backend.Key(KeyCtrlR).Keys("a.txt").Key(27).Key(KeyCtrlR).Click(59, 9).Key(27);
  ASSERT_FALSE(LeftOpen([] { EditBuffer(Editors.Description); })) << ScriptedBackend::Dump();
  EXPECT_EQ(Line(Editors.Description, 2), "alpha");
  backend.Key(KeyCtrlR);
  ASSERT_TRUE(LeftOpen([] { EditBuffer(Editors.Description); }));
  EXPECT_EQ(Text(12, 7, 6), "a.txt\xFA");
}

TEST_F(ReadFile, AFullBufferStopsTheReading) {
  std::string twenty;
  for (int n = 1; n <= 20; ++n) twenty += "file " + std::to_string(n) + "\r\n";
  WriteHost("LIST.TXT", twenty);

  // Last used line 48 of 50: the first line to fill would be 50, so nothing is read.
  Editors.Hardware.Lines[47] = FitLine("used");
  AskRead("list.txt");
  ASSERT_TRUE(LeftOpen([] { EditBuffer(Editors.Hardware); }));
  EXPECT_TRUE(ScreenShows("Editor is full")) << ScriptedBackend::Dump();
  EXPECT_TRUE(ScreenShows("Reading file: LIST.TXT")) << "over the wait window, name in upper case";
  EXPECT_EQ(LastUsedLine(Editors.Hardware), 48);
  CloseAll();

  // Last used line 40: lines 42-49 are filled, then the buffer is full; line 50 stays free.
  ClearBuffer(Editors.Hardware);
  Editors.Hardware.Lines[39] = FitLine("used");
  AskRead("list.txt");
  ASSERT_TRUE(LeftOpen([] { EditBuffer(Editors.Hardware); }));
  EXPECT_TRUE(ScreenShows("Editor is full")) << ScriptedBackend::Dump();
  EXPECT_EQ(Line(Editors.Hardware, 41), "");
  EXPECT_EQ(Line(Editors.Hardware, 42), "file 1");
  EXPECT_EQ(Line(Editors.Hardware, 49), "file 8");
  EXPECT_EQ(LastUsedLine(Editors.Hardware), 49);
  CloseAll();

  // A file that just fits is read without the message.
  ClearBuffer(Editors.Hardware);
  Editors.Hardware.Lines[27] = FitLine("used");  // lines 30-49 take the twenty
  AskRead("list.txt");
  backend.Key(27);
  ASSERT_FALSE(LeftOpen([] { EditBuffer(Editors.Hardware); })) << ScriptedBackend::Dump();
  EXPECT_EQ(Line(Editors.Hardware, 49), "file 20");
}

TEST_F(ReadFile, APatternOpensTheFileFinderAndTheChosenFileIsRead) {
  WriteHost("PICKED.TXT", "picked line\r\n");
  WriteHost("OTHER.DOC", "not offered\r\n");
  std::string before, after;
  DosGetCurrentDir(0, before);
  // "*.TXT" is a request: the finder lists the text files of the current directory, and Enter
  // takes the one under its cursor.
  AskRead("*.TXT");
  backend.Key(13).Key(27);
  ASSERT_FALSE(LeftOpen([&] { EditBuffer(Editors.NotePad); })) << ScriptedBackend::Dump();
  EXPECT_EQ(Line(Editors.NotePad, 2), "picked line");
  DosGetCurrentDir(0, after);
  EXPECT_EQ(after, before) << "the directory that was current comes back";
}

}  // namespace
}  // namespace disklore::testing

// The editor window on the three buffers: frame, status line, colours and cursor; the NotePad
// with its busy flag and -NPD; hot keys and the mouse inside the editor; the command list.
#include <algorithm>

#include "editor_fixture.h"
#include "platform/scan_codes.h"
#include "screen/field_entry.h"

namespace disklore::testing {
namespace {

class Editor : public EditorScreens {};

TEST_F(Editor, NotePadWindowStatusLineColoursAndCursor) {
  Editors.NotePad.Lines[0] = FitLine("first line");
  Editors.NotePad.Lines[1] = FitLine("marked");
  Editors.NotePad.MarkedLine = 2;
  std::string before = ScriptedBackend::Dump();
  backend.Keys("X");
  ASSERT_TRUE(LeftOpen(OpenNotePad));
  EXPECT_TRUE(HotKeys.EditorBusy);
  // Frame over columns 1-80, rows 1-22; title and label in the borders.
  EXPECT_EQ(Ch(1, 1), 0xDA);
  EXPECT_EQ(Ch(80, 22), 0xD9);
  EXPECT_EQ(Text(4, 1, 10), " Note Pad ");
  EXPECT_EQ(Attr(4, 1), TitleAttr);
  EXPECT_EQ(Text(61, 22, 17), "[ F1 - Commands ]");
  EXPECT_EQ(Attr(61, 22), FrameAttr);
  EXPECT_EQ(Attr(1, 10), FrameAttr);
  EXPECT_EQ(Text(3, 2, 39), "  Line   1      Col  2       Insert    ");
  EXPECT_EQ(Attr(3, 2), FrameAttr);
  EXPECT_EQ(Text(3, 4, 12), "Xfirst line ");
  EXPECT_EQ(Attr(3, 4), TextAttr);
  EXPECT_EQ(Text(3, 5, 6), "marked");
  EXPECT_EQ(Attr(3, 5), MarkedAttr);
  EXPECT_EQ(Attr(78, 5), MarkedAttr);
  EXPECT_EQ(Text(3, 3, 76), std::string(76, ' ')) << "the row between status and text is clear";
  EXPECT_NE(
      ScriptedBackend::Row(24).find("Read file: ^R to start File Finder,  ESC to exit editor"),
      std::string::npos);
  EXPECT_TRUE(CursorVisible());
  EXPECT_EQ(Cursor.col, 4);
  EXPECT_EQ(Cursor.row, 4);
  CloseAll();

  // Overwrite mode and a moved cursor show in the status line; Esc leaves with the text kept
  // and the screen as it was.
  backend.Extended(ScanIns).Extended(ScanDown).Extended(ScanEnd);
  ASSERT_TRUE(LeftOpen(OpenNotePad));
  EXPECT_EQ(Text(3, 2, 39), "  Line   2      Col  7       Overwrite ");
  EXPECT_EQ(Cursor.col, 9);
  EXPECT_EQ(Cursor.row, 5);
  CloseAll();
  backend.Key(27);
  ASSERT_FALSE(LeftOpen(OpenNotePad));
  EXPECT_FALSE(HotKeys.EditorBusy);
  EXPECT_EQ(WindowStackDepth(), 0);
  EXPECT_EQ(ScriptedBackend::Dump(), before);
  EXPECT_EQ(Line(Editors.NotePad, 1), "Xfirst line");
  EXPECT_EQ(Editors.NotePad.CursorRow, 2) << "the NotePad keeps its cursor";
  EXPECT_FALSE(Editors.NotePad.InsertMode);
}

// Typed letters of the code page's upper half go into the text as they are, also those whose
// codes are hot keys' (É 90h is Alt-Q's code, ▒ B1h Alt-N's); "|" is refused with a beep.
TEST_F(Editor, TypedUpperHalfCharactersAreText) {
  backend.Keys("Caf\x82 cr\x8Ame \x90\xB1\xAB\xB0|");
  ASSERT_TRUE(LeftOpen(OpenNotePad));
  EXPECT_EQ(WindowStackDepth(), 1) << "nothing opened over the NotePad";
  EXPECT_EQ(Line(Editors.NotePad, 1), "Caf\x82 cr\x8Ame \x90\xB1\xAB\xB0");
  EXPECT_EQ(
      std::count_if(backend.tones.begin(), backend.tones.end(), [](uint32_t hz) { return hz; }), 1)
      << "one beep, for the |";
}

TEST_F(Editor, DescriptionAndHardwareFrames) {
  struct Case {
    EditorBuffer* buffer;
    int left, right;
    const char* title;
  } cases[] = {{&Editors.Description, 2, 79, " Description "},
               {&Editors.Hardware, 29, 79, " Hardware "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    c.buffer->Lines[0] = FitLine("text");
    backend.Keys("ab");
    ASSERT_TRUE(LeftOpen([&] { EditBuffer(*c.buffer); }));
    EXPECT_FALSE(HotKeys.EditorBusy) << "only the NotePad sets the busy flag";
    EXPECT_EQ(Ch(c.left, 4), 0xDA);
    EXPECT_EQ(Ch(c.right, 22), 0xD9);
    EXPECT_EQ(Text(c.left + 3, 4, int(std::string(c.title).size())), c.title);
    EXPECT_EQ(Text(c.right - 19, 22, 17), "[ F1 - Commands ]");
    EXPECT_EQ(Text(c.left + 2, 5, 16), "  Line   1      ");
    EXPECT_EQ(Text(c.left + 2, 7, 7), "abtext ");
    EXPECT_EQ(Ch(c.left - 1, 10), ' ') << "nothing left of the frame is drawn";
    CloseAll();
  }
  // Hidden columns: the Hardware buffer shows 47 of the 76.
  Editors.Hardware.Lines[1] = FitLine(std::string(47, 'h') + "HIDDEN");
  ASSERT_TRUE(LeftOpen([] { EditBuffer(Editors.Hardware); }));
  EXPECT_EQ(Text(31, 8, 48), std::string(47, 'h') + " ");
}

TEST_F(Editor, HotKeysInsideTheEditors) {
  // Alt-N in the Description editor opens the NotePad over it; Alt-N in the NotePad does
  // nothing; Esc from the NotePad returns to the Description editor.
  backend.Extended(ScanAltN).Keys("n").Extended(ScanAltN);
  ASSERT_TRUE(LeftOpen([] { EditBuffer(Editors.Description); }));
  EXPECT_EQ(Text(4, 1, 10), " Note Pad ");
  EXPECT_EQ(WindowStackDepth(), 2);
  EXPECT_EQ(Line(Editors.NotePad, 1), "n");
  CloseAll();
  backend.Extended(ScanAltN).Key(27).Keys("d");
  ASSERT_TRUE(LeftOpen([] { EditBuffer(Editors.Description); }));
  EXPECT_EQ(WindowStackDepth(), 1);
  EXPECT_EQ(Text(5, 4, 13), " Description ");
  EXPECT_EQ(Line(Editors.Description, 1), "d");
  CloseAll();

  // The corner click is the NotePad key.
  backend.Click(5, 2).Keys("c");
  ASSERT_TRUE(LeftOpen([] { EditBuffer(Editors.Hardware); }));
  EXPECT_EQ(Text(4, 1, 10), " Note Pad ");
  EXPECT_EQ(Line(Editors.NotePad, 1), "nc") << "typed where the NotePad cursor was left";
  CloseAll();

  // With -NPD the NotePad answers with its message, from the menu and from a hot key.
  Program.EditorEnabled = false;
  ASSERT_TRUE(LeftOpen(OpenNotePad));
  EXPECT_TRUE(ScreenShows("NotePad feature has been turned OFF")) << ScriptedBackend::Dump();
  CloseAll();
  backend.Extended(ScanAltN);
  ASSERT_TRUE(LeftOpen([] { EditBuffer(Editors.Description); }));
  EXPECT_TRUE(ScreenShows("NotePad feature has been turned OFF")) << ScriptedBackend::Dump();
}

TEST_F(Editor, CommandListWindow) {
  backend.Extended(ScanF1);
  ASSERT_TRUE(LeftOpen(OpenNotePad));
  EXPECT_TRUE(HotKeys.CommandListBusy);
  EXPECT_EQ(Ch(10, 1), 0xC9);
  EXPECT_EQ(Ch(70, 21), 0xBC);
  EXPECT_NE(ScriptedBackend::Row(1).find(" Editor Commands "), std::string::npos);
  const std::vector<std::pair<int, std::string>> lines = {
      {2, "Ctrl R  :  Read file"},
      {3, "Ctrl Y  :  Delete current line"},
      {4, "Ctrl N  :  Insert new line"},
      {5, "Ctrl J  :  Join two lines"},
      {6, ""},
      {7, "Ctrl L  :  Mark current line"},
      {8, "Ctrl C  :  Copy marked line to current line"},
      {9, "Ctrl V  :  Move marked line to current line"},
      {10, ""},
      {11, "Ctrl T  :  Delete word right of cursor"},
      {12, ""},
      {13, "Ctrl Right Arrow : Move cursor one word right"},
      {14, "Ctrl Left  Arrow : Move cursor one word left"},
      {15, ""},
      {16, "Insert Key : Toggle Insert / Overwrite mode"},
      {17, ""},
      {18, "   ESC,F10 : End editor session"},
  };
  for (const auto& [row, text] : lines) {
    EXPECT_EQ(Text(13, row + 1, 46), PadTo(text, 46)) << row;
    EXPECT_EQ(Attr(13, row + 1), CommandsAttr);
  }
  CloseAll();

  // F1 inside the list does nothing; a key closes it and the editor goes on.
  backend.Extended(ScanF1).Extended(ScanF1).Key(' ').Keys("z");
  ASSERT_TRUE(LeftOpen(OpenNotePad));
  EXPECT_FALSE(HotKeys.CommandListBusy);
  EXPECT_EQ(WindowStackDepth(), 1);
  EXPECT_EQ(Line(Editors.NotePad, 1), "z");
}

TEST_F(Editor, MouseInTheEditor) {
  struct Case {
    const char* name;
    int col, row;
    bool closes;
    bool commands;
  } cases[] = {
      {"in the text", 40, 10, false, false},
      {"on the bottom border", 30, 22, false, false},
      {"on the label", 62, 22, false, true},
      {"on the label's last inner cell", 76, 22, false, true},
      {"next to the label", 77, 22, false, false},
      {"on the status line", 40, 2, true, false},
      {"on the left frame", 1, 10, true, false},
      {"below the frame", 40, 23, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.Click(c.col, c.row);
    bool open = LeftOpen(OpenNotePad);
    EXPECT_EQ(open, !c.closes);
    EXPECT_EQ(ScreenShows(" Editor Commands "), c.commands);
    CloseAll();
  }
}

}  // namespace
}  // namespace disklore::testing

namespace disklore::testing {
namespace {

// The NotePad opened by F2 from a field of a two-field pane, with a Ctrl-R dialog inside it:
// the field goes on as a field of its pane afterwards.
TEST_F(Editor, AFieldUnderTheNotePadKeepsItsPane) {
  SetWindow(10, 10, 70, 12);
  BeginPane(2, 0x70);
  std::string text = FieldText("", 8);
  backend.Extended(ScanF2).Key(KeyCtrlR).Key(27).Key(27).Keys("a").Key(9);
  uint8_t result = 0;
  ASSERT_FALSE(LeftOpen([&] { result = EditField(text, 2, 1, 8, 1, PickNone); }));
  EXPECT_EQ(result, 2) << "Tab moves to field 2";
  EXPECT_EQ(FieldValue(text, false), "a");
  EXPECT_EQ(Pane.FieldCount, 2);
  EXPECT_EQ(Pane.FieldAttribute, 0x70);
}

}  // namespace
}  // namespace disklore::testing

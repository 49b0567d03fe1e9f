/*
 * Runs a menu bar with pull-down menus as one endless loop: paint, read a key, reduce it to a few
 * basic keys, act. A constant table holds the texts, positions and commands; a working copy in
 * Menu holds what changes, such as the highlights, whether a menu is open, and the item texts that
 * show current settings. Mouse clicks and hot letters only move the highlight and answer Enter or
 * Esc, so opening, closing and running happen in one function. Painting records which menu was
 * drawn and where its box stands, and the click handling depends on that record, so a paint has to
 * come first.
 */
#include "shell/main_menu.h"

#include <algorithm>

#include "bulkload/bulk_load.h"
#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "data/tag_list.h"
#include "editor/text_editor.h"
#include "entries/entry_form.h"
#include "entries/record_screen.h"
#include "lists/list_browser.h"
#include "lists/tag_commands.h"
#include "load/archive_members.h"
#include "output/ascii_export.h"
#include "output/printing.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/choice_row.h"
#include "screen/current_list.h"
#include "screen/dialogs.h"
#include "screen/message_table.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/search_export.h"
#include "screen/widgets.h"
#include "search/duplicate_search.h"
#include "search/record_search.h"
#include "search/search_commands.h"
#include "settings/database_stats.h"
#include "settings/misc_settings.h"
#include "shell/about_text.h"
#include "shell/shutdown.h"
#include "store/package_store.h"

namespace disklore {

namespace {

// Positions of the interior texts that change at run time (0-based character indexes).
constexpr std::size_t DriveLetterAt = 17;  // the letter in "( :\)"
constexpr std::size_t ExtensionAt = 16;    // "(ZIP)" right-aligned in 5 characters
constexpr std::size_t ExtensionWidth = 5;
constexpr std::size_t LoadOptionAt = 14;  // the letter in "( N)"

// Pause of the loop while the mouse button is held, which the menu ignores.
constexpr int HoldWaitMs = 50;

void ShowDriveLetter(std::string& text) {
  text[DriveLetterAt] = BulkChoices.FloppyDrive.empty() ? ' ' : BulkChoices.FloppyDrive[0];
}

// The extension is cut to three characters so that, with its brackets, it fits the five that are
// replaced: ZIP gives "(ZIP)" and C gives "  (C)". An empty filter writes five blanks, which wipes
// an extension shown earlier. The text keeps its length either way, and so does the box, whose
// width is worked out from the texts.
void ShowExtension(std::string& text) {
  std::string shown =
      BulkChoices.ExtensionFilter.empty()
          ? std::string(ExtensionWidth, ' ')
          : PadLeft("(" + CutTo(BulkChoices.ExtensionFilter, 3) + ")", ExtensionWidth);
  text.replace(ExtensionAt, ExtensionWidth, shown);
}

// Fills the blank before the N in "( N)", so option 1 reads "(PN)", 2 "(FN)" and 3 "(LN)". The
// blank at the front of Letters only makes the options line up with their indexes; an option
// outside 1 to 3 shows a blank.
void ShowLoadOption(std::string& text) {
  static constexpr char Letters[] = " PFL";
  text[LoadOptionAt] =
      Slist.LoadOption >= 1 && Slist.LoadOption <= 3 ? Letters[Slist.LoadOption] : ' ';
}

}  // namespace

// The item text of Manual Mode carries a right-pointing triangle (character 16) at index 20.
const std::array<MenuSpec, MenuTitles + 1> MainMenus = {{
    {},
    {" NotePad ",
     3,
     "Pop-up NotePad",
     0,
     0,
     {{{nullptr, nullptr, {"NotePad", false, OpenNotePad}}}}},
    {" Files ",
     15,
     "Program Maintenance",
     12,
     4,
     {{{" View      ",
        "View the all information about the package",
        {"View", true, RunViewEntries}},
       {" New       ", "Enter a new package into your database", {"New", false, RunNewEntry}},
       {" Remove    ",
        "Remove an existing package from the database",
        {"Remove", true, RunRemoveEntries}},
       {" Alter     ", "Add information to an existing package", {"Alter", true, RunAlterEntries}},
       {" Hard Copy ", "Send any or all packages to your printer", {"Hard Copy", false, HardCopy}},
       {" Soft Copy ", "Send any or all packages to an ASCII file", {"Soft Copy", false, SoftCopy}},
       {" Tag List  ", "Tag a package for later use", {"Tag List", false, ShowTagList}},
       {" UnTag All ", "Start a new Tag List", {"UnTag All", false, UntagAll}}}}},
    {" Bulk Load ",
     25,
     "Bulk load files from a diskette",
     22,
     4,
     {{{" Automatic Mode       ",
        "Quick load a bunch of diskettes",
        {"Automatic Mode", false, RunAutomaticMode}},
       {" Manual Mode        \x10 ",
        "Select only the files your want",
        {"Manual Mode", false, RunManualMode}},
       {" Select Drive   ( :\\) ",
        "Select which floppy drive to use",
        {"Select Drive", false, SelectDrive},
        ShowDriveLetter},
       {" File Extension       ",
        "Choose only certain files, such as ZIP, EXE, or TXT",
        {"File Extension", false, EditExtension},
        ShowExtension}}}},
    {" Search ",
     38,
     "Prepare a Search List of selected packages",
     32,
     4,
     {{{" Search by ...    ",
        "Build a list of selected names",
        {"Search by ...", true, SearchByCommand}},
       {" Toggle On/Off    ",
        "Select either Search List or full database",
        {"Toggle On/Off", false, ToggleSearchList}},
       {" Duplicate Files  ",
        "Search database for duplicate file names",
        {"Duplicate Files", true, DuplicateFilesCommand}},
       {" Load Option ( N) ",
        "Load Search List with Package, File or Label Name",
        {"Load Option", false, ChooseLoadOption},
        ShowLoadOption}}}},
    {" Listing ",
     48,
     "Prepare a list of selected packages",
     43,
     4,
     {{{" Package Names ",
        "Scroll through a list of Package Names",
        {"Package Names", true, BrowsePackageNames, ListPackageNames}},
       {" File Names    ",
        "Scroll through a list of File Names",
        {"File Names", true, BrowseFileNames, ListFileNames}},
       {" Label Names   ",
        "Scroll through a list of Label Names",
        {"Label Names", true, BrowseLabelNames, ListLabelNames}},
       {" Search List   ",
        "Scroll through the Search List",
        {"Search List", false, BrowseSearchList}},
       {" Export        ", "Copy one of the lists to an ASCII file", {"Export", false, ExportList}},
       {" Tag List      ", "Tag a package for later use", {"Tag List", false, ShowTagList}},
       {" UnTag All     ", "Start a new Tag List", {"UnTag All", false, UntagAll}}}}},
    {" Misc Stuff ",
     58,
     "Other good stuff you can do",
     54,
     4,
     {{{" Category List    ",
        "Print the list of categories",
        {"Category List", false, PrintCategoryList}},
       {" Printer Control  ",
        "Download a set-up string to your printer",
        {"Printer Control", false, SetPrinterControlCode}},
       {" Beeper Tone      ",
        "Turn off or change the beeper pitch",
        {"Beeper Tone", false, SetBeeperTone}},
       {" Cursor Size      ",
        "Make your cursor big or little",
        {"Cursor Size", false, SetCursorSize}},
       {" Mouse Pointer    ",
        "Need a new look for your Mouse?",
        {"Mouse Pointer", false, RunMousePointer}},
       {" Database Stats   ",
        "How full is your disk?",
        {"Database Stats", false, ShowDatabaseStats}},
       {" Form Feed        ",
        "Add a form feed to your printer requests",
        {"Form Feed", false, SetFormFeed}},
       {" Help Level       ", "Beginner or Experienced user?", {"Help Level", false, SetHelpLevel}},
       {" About Disk-Lore! ",
        "What Disk-Lore! does and how to use it",
        {"About Disk-Lore!", false, ShowAbout}}}}},
    {" Quit ",
     72,
     "Save and Continue or Exit",
     64,
     4,
     {{{" Exit to DOS ",
        "Save files to disk and leave Disk-Lore!",
        {"Exit to DOS", false, SaveAndQuit}},
       {" Save Files  ",
        "Save files to disk and continue with Disk-Lore!",
        {"Save Files", false, SaveAndContinue}}}}},
}};

// Menus count from 1 with slot 0 of the table left empty, while the items of a menu are stored
// from 0, hence the - 1. What marks an item as usable is its command, not its text: NotePad's only
// item has no text but is found as menu 1, item 1, while unused slots at the end of a menu give
// nullptr.
const MenuItemSpec* MenuItemAt(int menu, int item) {
  if (menu < 1 || menu > MenuTitles || item < 1 || item > MaxMenuItems) return nullptr;
  const MenuItemSpec& spec = MainMenus[menu].Items[item - 1];
  return spec.Command.Run ? &spec : nullptr;
}

namespace {

MenuBarRecord InitialMenuBar() {
  MenuBarRecord bar;
  for (int m = 1; m <= MenuTitles; ++m) {
    const MenuSpec& spec = MainMenus[m];
    bar.Titles[m] = {spec.Title, MenuNormal, spec.Col, 2};
    PullDown& menu = bar.Menus[m];
    menu.Left = spec.Left;
    menu.Top = spec.Top;
    menu.Count = 0;
    for (const MenuItemSpec& item : spec.Items) {
      // The first slot without a text ends the list, so items have to be filled from the front.
      // NotePad's item has none, which gives that menu a Count of 0: nothing to draw and nothing
      // for Up and Down to move through.
      if (!item.Text) break;
      ++menu.Count;
      menu.Items[menu.Count] = {item.Text, MenuNormal, 2, menu.Count};
    }
  }
  return bar;
}

// The item texts that show current settings, brought up to date.
void UpdateRunTimeTexts(int menu) {
  PullDown& pd = Menu.MenuBar.Menus[menu];
  for (int i = 1; i <= pd.Count; ++i) {
    if (auto show = MainMenus[menu].Items[i - 1].ShowSetting) show(pd.Items[i].Text);
  }
}

// A title or item: the text with its hot letter (second character) in its own colour.
void PaintEntry(const MenuEntry& entry) {
  PutHotLabel(entry.Col, entry.Row, entry.Text, entry.Highlight == MenuHighlighted);
}

void DrawBoxFrame(int left, int top, int right, int bottom, uint8_t attr) {
  SetWholeScreen();
  DrawBox(left, top, right, bottom, 1, attr);
}

bool IsUpperLetter(KeyCode key) { return key >= 'A' && key <= 'Z'; }

// Gives 0 for a text without a hot letter, which matches no key because the main loop asks for A
// to Z only.
KeyCode HotLetterOf(const MenuEntry& entry) {
  const char letter = disklore::HotLetterOf(std::string_view(entry.Text));
  return letter ? static_cast<KeyCode>(UpperChar(letter)) : 0;
}

MenuState InitialMenuState() {
  MenuState menu;
  menu.MenuBar = InitialMenuBar();
  return menu;
}

}  // namespace

MenuState Menu = InitialMenuState();

void ResetMenuBar() { Menu = InitialMenuState(); }

void ClearPullDownArea() {
  SetWindow(1, 4, ScreenCols, 22);
  SetClearAttr(0);
  ClearWindow();
  SetWholeScreen();
}

void PaintPullDown(int menu) {
  if (menu < 1 || menu > MenuTitles) return;
  UpdateRunTimeTexts(menu);
  if (menu == 1) {
    ClearPullDownArea();
    Menu.LastDrawnMenu = 1;
    Menu.LastBox = {};
    return;
  }
  PullDown& pd = Menu.MenuBar.Menus[menu];
  std::size_t width = 0;
  for (int i = 1; i <= pd.Count; ++i) width = std::max(width, pd.Items[i].Text.size());
  int left = pd.Left, top = pd.Top;
  // The 3 is made up of the right border and a blank on either side of the text, left itself being
  // the left border. For Quit the longest text has 13 characters, so the box runs from column 64
  // to 80 and, with two items, from row 4 to 7.
  int right = left + static_cast<int>(width) + 3;
  int bottom = top + pd.Count + 1;
  // The box is cleared and framed only when another menu was drawn last; otherwise the items are
  // painted over themselves. Code that wipes the area must therefore change LastDrawnMenu too, as
  // the Esc case of MenuAct does by setting 0, or the menu would come back without its frame.
  if (menu != Menu.LastDrawnMenu) {
    ClearPullDownArea();
    DrawBoxFrame(left, top, right, bottom, Palette[PalFrame]);
  }
  Menu.LastBox = {left, top, right, bottom};
  SetWindow(left + 1, top + 1, right - 1, bottom - 1);
  for (int i = 1; i <= pd.Count; ++i) {
    pd.Items[i].Highlight = i == Menu.CurrentItem[menu] ? MenuHighlighted : MenuNormal;
    PaintEntry(pd.Items[i]);
  }
  Menu.LastDrawnMenu = menu;
}

void PaintMenuBar() {
  if (Menu.MenuOpen) PaintPullDown(Menu.CurrentMenu);
  // PaintPullDown may have left the inside of a box as the current window, while the titles are
  // placed by screen row and column.
  SetWholeScreen();
  for (int m = 1; m <= MenuTitles; ++m) {
    Menu.MenuBar.Titles[m].Highlight = m == Menu.CurrentMenu ? MenuHighlighted : MenuNormal;
    PaintEntry(Menu.MenuBar.Titles[m]);
  }
}

std::string MenuHelpText() {
  if (Menu.CurrentMenu < 1 || Menu.CurrentMenu > MenuTitles) return "";
  if (!Menu.MenuOpen || Menu.CurrentMenu == 1) return MainMenus[Menu.CurrentMenu].Help;
  int item = Menu.CurrentItem[Menu.CurrentMenu];
  if (item < 1 || item > Menu.MenuBar.Menus[Menu.CurrentMenu].Count) return "";
  const char* help = MainMenus[Menu.CurrentMenu].Items[item - 1].Help;
  // The Bulk Load menu's help line also tells whether archive contents are on.
  return Menu.CurrentMenu == 3 ? BulkHelpText(help) : help;
}

// Only moves the highlight and answers Enter, which MenuAct then turns into running the item or
// opening the menu; 0 means no match. In the Misc Stuff menu C is shared by Category List and
// Cursor Size, and selects Cursor Size. With the menu closed the search runs over the titles and
// stops at the first match.
KeyCode MenuHotLetter(KeyCode key) {
  if (Menu.MenuOpen) {
    if (Menu.CurrentMenu < 2 || Menu.CurrentMenu > MenuTitles) return 0;
    const PullDown& pd = Menu.MenuBar.Menus[Menu.CurrentMenu];
    bool matched = false;
    // Every match moves the highlight, so of two items sharing a letter the later one wins.
    for (int i = 1; i <= pd.Count; ++i) {
      if (HotLetterOf(pd.Items[i]) == key) {
        Menu.CurrentItem[Menu.CurrentMenu] = static_cast<uint8_t>(i);
        matched = true;
      }
    }
    return matched ? KeyEnter : 0;
  }
  for (int m = 1; m <= MenuTitles; ++m) {
    if (HotLetterOf(Menu.MenuBar.Titles[m]) == key) {
      Menu.CurrentMenu = m;
      return KeyEnter;
    }
  }
  return 0;
}

// With no menu open, a click on a title selects it and answers Enter. With one open, row 2 lies
// outside the box, so a click there answers Esc even after it has moved to another title. Inside
// the box the first click on an item highlights it, and a click on the highlighted one answers
// Enter, which runs it.
KeyCode MenuClick() {
  KeyCode result = 0;
  if (Mouse.MouseRow == 2) {
    for (int m = 1; m <= MenuTitles; ++m) {
      const MenuEntry& title = Menu.MenuBar.Titles[m];
      int last = title.Col + static_cast<int>(title.Text.size()) - 1;
      if (Mouse.MouseCol >= title.Col && Mouse.MouseCol <= last) {
        Menu.CurrentMenu = m;
        if (!Menu.MenuOpen) result = KeyEnter;
      }
    }
  }
  if (Menu.MenuOpen) {
    bool inside = Mouse.MouseCol >= Menu.LastBox.Left && Mouse.MouseCol <= Menu.LastBox.Right &&
                  Mouse.MouseRow >= Menu.LastBox.Top && Mouse.MouseRow <= Menu.LastBox.Bottom;
    if (!inside || Menu.CurrentMenu < 2) return KeyEsc;
    const PullDown& pd = Menu.MenuBar.Menus[Menu.CurrentMenu];
    for (int i = 1; i <= pd.Count; ++i) {
      // Turns the screen row into a row of the box: with the top border on row 4, a click on row 6
      // is item 2. The border rows give 0 and Count + 1, which match no item.
      if (pd.Items[i].Row == Mouse.MouseRow - Menu.LastBox.Top) {
        if (Menu.CurrentItem[Menu.CurrentMenu] == i) {
          result = KeyEnter;
        } else {
          Menu.CurrentItem[Menu.CurrentMenu] = static_cast<uint8_t>(i);
        }
      }
    }
  }
  return result;
}

void MenuAct(KeyCode key) {
  int m = Menu.CurrentMenu;
  int count = m >= 1 && m <= MenuTitles ? Menu.MenuBar.Menus[m].Count : 0;
  switch (key) {
    case KeyLeft:
      Menu.CurrentMenu = StepChoice(m, MenuTitles, -1);
      break;
    case KeyRight:
      Menu.CurrentMenu = StepChoice(m, MenuTitles, 1);
      break;
    case KeyUp:
      if (Menu.MenuOpen && m != 1 && count > 0) {
        Menu.CurrentItem[m] = static_cast<uint8_t>(StepChoice(Menu.CurrentItem[m], count, -1));
      }
      break;
    case KeyDown:
      if (Menu.MenuOpen && m != 1 && count > 0) {
        Menu.CurrentItem[m] = static_cast<uint8_t>(StepChoice(Menu.CurrentItem[m], count, 1));
      }
      break;
    case KeyEnter:
      // A hot letter or a click may have moved the highlight since the last paint, so it is shown
      // before the command starts.
      PaintMenuBar();
      if (Menu.MenuOpen || m == 1) {
        RunMenuCommand(m, m == 1 ? 1 : Menu.CurrentItem[m]);
      } else {
        Menu.MenuOpen = true;
      }
      break;
    case KeyEsc:
      if (Menu.MenuOpen) {
        ClearPullDownArea();
        Menu.MenuOpen = false;
        Menu.LastDrawnMenu = 0;
      }
      break;
    default:
      break;
  }
}

EntrySource EntrySourceOf(uint8_t menu) {
  // The Files menu works on the Search List while it is switched on; the menus that walk a
  // list work on it while it is the list chosen.
  if (menu == 2 && Slist.SearchListOn) return EntrySource::SearchList;
  if (menu >= 3 && menu <= 6 && CurrentList.ListKind == ListSearchList)
    return EntrySource::SearchList;
  return EntrySource::Catalogue;
}

void RunMenuCommand(int menu, int item) {
  const MenuItemSpec* spec = MenuItemAt(menu, item);
  if (!spec) return;
  const MenuCommand& command = spec->Command;
  Menu.CommandMenu = static_cast<uint8_t>(menu);
  // Has to be set before the entry check, because EntrySourceOf reads it: Package Names must be
  // judged by the catalogue even if the Search List was the last list chosen. Commands without a
  // list kind of their own leave the last one in force.
  if (command.ListKindFirst) CurrentList.ListKind = command.ListKindFirst;
  if (command.NeedsEntries && EntryCount(EntrySourceOf(Menu.CommandMenu)) <= 0) {
    ShowEmptyMessage();
  } else {
    command.Run();
  }
  Menu.CommandMenu = 0;
}

// Starts with Files open at its first item. The loop has no exit, so a command that quits must end
// the program itself.
void RunMainMenu() {
  Menu.CurrentMenu = 2;
  Menu.CurrentItem.fill(1);
  Menu.MenuOpen = true;
  Menu.LastDrawnMenu = 1;  // differs from Files, so its box is drawn on the first pass
  for (;;) {
    PaintMenuBar();
    ShowTitle(ProductTitle);
    ShowHelp(HelpLevelOn() ? MenuHelpText() : " ");
    KeyCode key = ReadKeyCode();
    // A button held still sends nothing more, so the reader reports it on every call: wait a
    // moment before repainting instead of spinning.
    if (key == KeyHold) WaitForInput(HoldWaitMs);
    // The order of these steps matters: letters are raised to upper case first, since the
    // hot-letter test knows A to Z only, and each step hands its result on in key. A click or
    // letter that asks for nothing more becomes 0, which MenuAct ignores.
    if (key >= 'a' && key <= 'z') key = static_cast<KeyCode>(key - 'a' + 'A');
    if (key == KeyClick) key = MenuClick();
    if (IsUpperLetter(key)) key = MenuHotLetter(key);
    MenuAct(key);
  }
}

}  // namespace disklore

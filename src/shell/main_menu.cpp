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
constexpr std::size_t ManualModeMark = 20;  // the triangle after " Manual Mode"
constexpr std::size_t DriveLetterAt = 17;   // the letter in "( :\)"
constexpr std::size_t ExtensionAt = 16;     // "(ZIP)" right-aligned in 5 characters
constexpr std::size_t ExtensionWidth = 5;
constexpr std::size_t LoadOptionAt = 14;  // the letter in "( N)"
constexpr char TriangleRight = 16;

// Row of the note shown by commands that are not available yet: below every pull-down box,
// so the item that was chosen stays in sight.
constexpr int NotAvailableRow = 17;
// Pause of the loop while the mouse button is held, which the menu ignores.
constexpr int HoldWaitMs = 50;

struct TitleSpec {
  const char* text;
  uint8_t col;
};
constexpr TitleSpec TitleSpecs[MenuTitles + 1] = {
    {"", 0},          {" NotePad ", 3},  {" Files ", 15},      {" Bulk Load ", 25},
    {" Search ", 38}, {" Listing ", 48}, {" Misc Stuff ", 58}, {" Quit ", 72},
};

struct PullDownSpec {
  uint8_t left, top;
  std::array<const char*, MaxMenuItems> items;  // nullptr ends the list
};
const PullDownSpec PullDownSpecs[MenuTitles + 1] = {
    {0, 0, {}},
    {0, 0, {}},
    {12,
     4,
     {" View      ", " New       ", " Remove    ", " Alter     ", " Hard Copy ", " Soft Copy ",
      " Tag List  ", " UnTag All "}},
    {22,
     4,
     {" Automatic Mode       ", " Manual Mode          ", " Select Drive   ( :\\) ",
      " File Extension       "}},
    {32,
     4,
     {" Search by ...    ", " Toggle On/Off    ", " Duplicate Files  ", " Load Option ( N) "}},
    {43,
     4,
     {" Package Names ", " File Names    ", " Label Names   ", " Search List   ", " Export        ",
      " Tag List      ", " UnTag All     "}},
    {54,
     4,
     {" Category List    ", " Printer Control  ", " Beeper Tone      ", " Cursor Size      ",
      " Mouse Pointer    ", " Database Stats   ", " Form Feed        ", " Help Level       ",
      " About Disk-Lore! "}},
    {64, 4, {" Exit to DOS ", " Save Files  "}},
};

const char* const MenuHelp[MenuTitles + 1] = {
    "",
    "Pop-up NotePad",
    "Program Maintenance",
    "Bulk load files from a diskette",
    "Prepare a Search List of selected packages",
    "Prepare a list of selected packages",
    "Other good stuff you can do",
    "Save and Continue or Exit",
};

const std::array<const char*, MaxMenuItems> ItemHelp[MenuTitles + 1] = {
    {},
    {},
    {"View the all information about the package", "Enter a new package into your database",
     "Remove an existing package from the database", "Add information to an existing package",
     "Send any or all packages to your printer", "Send any or all packages to an ASCII file",
     "Tag a package for later use", "Start a new Tag List"},
    {"Quick load a bunch of diskettes", "Select only the files your want",
     "Select which floppy drive to use", "Choose only certain files, such as ZIP, EXE, or TXT"},
    {"Build a list of selected names", "Select either Search List or full database",
     "Search database for duplicate file names",
     "Load Search List with Package, File or Label Name"},
    {"Scroll through a list of Package Names", "Scroll through a list of File Names",
     "Scroll through a list of Label Names", "Scroll through the Search List",
     "Copy one of the lists to an ASCII file", "Tag a package for later use",
     "Start a new Tag List"},
    {"Print the list of categories", "Download a set-up string to your printer",
     "Turn off or change the beeper pitch", "Make your cursor big or little",
     "Need a new look for your Mouse?", "How full is your disk?",
     "Add a form feed to your printer requests", "Beginner or Experienced user?",
     "What Disk-Lore! does and how to use it"},
    {"Save files to disk and leave Disk-Lore!", "Save files to disk and continue with Disk-Lore!"},
};

MenuBarRecord InitialMenuBar() {
  MenuBarRecord bar;
  for (int m = 1; m <= MenuTitles; ++m) {
    bar.Titles[m] = {TitleSpecs[m].text, MenuNormal, TitleSpecs[m].col, 2};
    PullDown& menu = bar.Menus[m];
    menu.Left = PullDownSpecs[m].left;
    menu.Top = PullDownSpecs[m].top;
    menu.Count = 0;
    for (const char* text : PullDownSpecs[m].items) {
      if (!text) break;
      ++menu.Count;
      menu.Items[menu.Count] = {text, MenuNormal, 2, menu.Count};
    }
  }
  bar.Menus[3].Items[2].Text[ManualModeMark] = TriangleRight;
  return bar;
}

// The texts of the Bulk Load and Search menus that show current settings.
void UpdateRunTimeTexts(int menu) {
  if (menu == 3) {
    std::string& drive = MenuBar.Menus[3].Items[3].Text;
    drive[DriveLetterAt] = FloppyDrive.empty() ? ' ' : FloppyDrive[0];
    std::string shown = ExtensionFilter.empty()
                            ? std::string(ExtensionWidth, ' ')
                            : PadLeft("(" + CutTo(ExtensionFilter, 3) + ")", ExtensionWidth);
    MenuBar.Menus[3].Items[4].Text.replace(ExtensionAt, ExtensionWidth, shown);
  } else if (menu == 4) {
    static constexpr char Letters[] = " PFL";
    MenuBar.Menus[4].Items[4].Text[LoadOptionAt] =
        LoadOption >= 1 && LoadOption <= 3 ? Letters[LoadOption] : ' ';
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

KeyCode HotLetterOf(const MenuEntry& entry) {
  const char letter = disklore::HotLetterOf(std::string_view(entry.Text));
  return letter ? static_cast<KeyCode>(UpperChar(letter)) : 0;
}

}  // namespace

MenuBarRecord MenuBar = InitialMenuBar();
int CurrentMenu = 0;
std::array<uint8_t, MenuTitles + 1> CurrentItem = {1, 1, 1, 1, 1, 1, 1, 1};
bool MenuOpen = false;
int LastDrawnMenu = 0;
MenuBox LastBox;

// Commands marked nullptr belong to modules that are not built yet.
const std::array<std::array<MenuCommand, MaxMenuItems + 1>, MenuTitles + 1> MenuCommands = {{
    {},
    {{{}, {"NotePad", false, OpenNotePad}}},
    {{{},
      {"View", true, RunViewEntries},
      {"New", false, RunNewEntry},
      {"Remove", true, RunRemoveEntries},
      {"Alter", true, RunAlterEntries},
      {"Hard Copy", false, HardCopy},
      {"Soft Copy", false, SoftCopy},
      {"Tag List", false, ShowTagList},
      {"UnTag All", false, UntagAll}}},
    {{{},
      {"Automatic Mode", false, RunAutomaticMode},
      {"Manual Mode", false, RunManualMode},
      {"Select Drive", false, SelectDrive},
      {"File Extension", false, EditExtension}}},
    {{{},
      {"Search by ...", true, SearchByCommand},
      {"Toggle On/Off", false, ToggleSearchList},
      {"Duplicate Files", true, DuplicateFilesCommand},
      {"Load Option", false, ChooseLoadOption}}},
    {{{},
      {"Package Names", true, BrowsePackageNames, ListPackageNames},
      {"File Names", true, BrowseFileNames, ListFileNames},
      {"Label Names", true, BrowseLabelNames, ListLabelNames},
      {"Search List", false, BrowseSearchList},
      {"Export", false, ExportList},
      {"Tag List", false, ShowTagList},
      {"UnTag All", false, UntagAll}}},
    {{{},
      {"Category List", false, PrintCategoryList},
      {"Printer Control", false, SetPrinterControlCode},
      {"Beeper Tone", false, SetBeeperTone},
      {"Cursor Size", false, SetCursorSize},
      {"Mouse Pointer", false, RunMousePointer},
      {"Database Stats", false, ShowDatabaseStats},
      {"Form Feed", false, SetFormFeed},
      {"Help Level", false, SetHelpLevel},
      {"About Disk-Lore!", false, ShowAbout}}},
    {{{}, {"Exit to DOS", false, SaveAndQuit}, {"Save Files", false, SaveAndContinue}}},
}};

void ResetMenuBar() {
  MenuBar = InitialMenuBar();
  CurrentMenu = 0;
  CurrentItem.fill(1);
  MenuOpen = false;
  LastDrawnMenu = 0;
  LastBox = {};
}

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
    LastDrawnMenu = 1;
    LastBox = {};
    return;
  }
  PullDown& pd = MenuBar.Menus[menu];
  std::size_t width = 0;
  for (int i = 1; i <= pd.Count; ++i) width = std::max(width, pd.Items[i].Text.size());
  int left = pd.Left, top = pd.Top;
  int right = left + static_cast<int>(width) + 3;
  int bottom = top + pd.Count + 1;
  if (menu != LastDrawnMenu) {
    ClearPullDownArea();
    DrawBoxFrame(left, top, right, bottom, Palette[14]);
  }
  LastBox = {left, top, right, bottom};
  SetWindow(left + 1, top + 1, right - 1, bottom - 1);
  for (int i = 1; i <= pd.Count; ++i) {
    pd.Items[i].Highlight = i == CurrentItem[menu] ? MenuHighlighted : MenuNormal;
    PaintEntry(pd.Items[i]);
  }
  LastDrawnMenu = menu;
}

void PaintMenuBar() {
  if (MenuOpen) PaintPullDown(CurrentMenu);
  SetWholeScreen();
  for (int m = 1; m <= MenuTitles; ++m) {
    MenuBar.Titles[m].Highlight = m == CurrentMenu ? MenuHighlighted : MenuNormal;
    PaintEntry(MenuBar.Titles[m]);
  }
}

std::string MenuHelpText() {
  if (CurrentMenu < 1 || CurrentMenu > MenuTitles) return "";
  if (!MenuOpen || CurrentMenu == 1) return MenuHelp[CurrentMenu];
  int item = CurrentItem[CurrentMenu];
  if (item < 1 || item > MenuBar.Menus[CurrentMenu].Count) return "";
  // The Bulk Load menu's help line also tells whether archive contents are on.
  return CurrentMenu == 3 ? BulkHelpText(ItemHelp[3][item - 1]) : ItemHelp[CurrentMenu][item - 1];
}

KeyCode MenuHotLetter(KeyCode key) {
  if (MenuOpen) {
    if (CurrentMenu < 2 || CurrentMenu > MenuTitles) return 0;
    const PullDown& pd = MenuBar.Menus[CurrentMenu];
    bool matched = false;
    // Every match moves the highlight, so of two items sharing a letter the later one wins.
    for (int i = 1; i <= pd.Count; ++i) {
      if (HotLetterOf(pd.Items[i]) == key) {
        CurrentItem[CurrentMenu] = static_cast<uint8_t>(i);
        matched = true;
      }
    }
    return matched ? KeyEnter : 0;
  }
  for (int m = 1; m <= MenuTitles; ++m) {
    if (HotLetterOf(MenuBar.Titles[m]) == key) {
      CurrentMenu = m;
      return KeyEnter;
    }
  }
  return 0;
}

KeyCode MenuClick() {
  KeyCode result = 0;
  if (MouseRow == 2) {
    for (int m = 1; m <= MenuTitles; ++m) {
      const MenuEntry& title = MenuBar.Titles[m];
      int last = title.Col + static_cast<int>(title.Text.size()) - 1;
      if (MouseCol >= title.Col && MouseCol <= last) {
        CurrentMenu = m;
        if (!MenuOpen) result = KeyEnter;
      }
    }
  }
  if (MenuOpen) {
    bool inside = MouseCol >= LastBox.Left && MouseCol <= LastBox.Right &&
                  MouseRow >= LastBox.Top && MouseRow <= LastBox.Bottom;
    if (!inside || CurrentMenu < 2) return KeyEsc;
    const PullDown& pd = MenuBar.Menus[CurrentMenu];
    for (int i = 1; i <= pd.Count; ++i) {
      if (pd.Items[i].Row == MouseRow - LastBox.Top) {
        if (CurrentItem[CurrentMenu] == i) {
          result = KeyEnter;
        } else {
          CurrentItem[CurrentMenu] = static_cast<uint8_t>(i);
        }
      }
    }
  }
  return result;
}

void MenuAct(KeyCode key) {
  int m = CurrentMenu;
  int count = m >= 1 && m <= MenuTitles ? MenuBar.Menus[m].Count : 0;
  switch (key) {
    case KeyLeft:
      CurrentMenu = m <= 1 ? MenuTitles : m - 1;
      break;
    case KeyRight:
      CurrentMenu = m >= MenuTitles ? 1 : m + 1;
      break;
    case KeyUp:
      if (MenuOpen && m != 1 && count > 0) {
        CurrentItem[m] = static_cast<uint8_t>(CurrentItem[m] <= 1 ? count : CurrentItem[m] - 1);
      }
      break;
    case KeyDown:
      if (MenuOpen && m != 1 && count > 0) {
        CurrentItem[m] = static_cast<uint8_t>(CurrentItem[m] >= count ? 1 : CurrentItem[m] + 1);
      }
      break;
    case KeyEnter:
      PaintMenuBar();
      if (MenuOpen || m == 1) {
        RunMenuCommand(m, m == 1 ? 1 : CurrentItem[m]);
      } else {
        MenuOpen = true;
      }
      break;
    case KeyEsc:
      if (MenuOpen) {
        ClearPullDownArea();
        MenuOpen = false;
        LastDrawnMenu = 0;
      }
      break;
    default:
      break;
  }
}

void ShowNotAvailable(std::string_view name) {
  ShowNote(NotAvailableRow, std::string(name) + " is not available yet");
}

uint8_t CommandMenu = 0;

EntrySource EntrySourceOf(uint8_t menu) {
  // The Files menu works on the Search List while it is switched on; the menus that walk a
  // list work on it while it is the list chosen.
  if (menu == 2 && SearchListOn) return EntrySource::SearchList;
  if (menu >= 3 && menu <= 6 && ListKind == ListSearchList) return EntrySource::SearchList;
  return EntrySource::Catalogue;
}

void RunMenuCommand(int menu, int item) {
  if (menu < 1 || menu > MenuTitles || item < 1 || item > MaxMenuItems) return;
  const MenuCommand& command = MenuCommands[menu][item];
  if (command.Name[0] == '\0') return;
  CommandMenu = static_cast<uint8_t>(menu);
  if (command.ListKindFirst) ListKind = command.ListKindFirst;
  if (command.NeedsEntries && EntryCount(EntrySourceOf(CommandMenu)) <= 0) {
    ShowEmptyMessage();
  } else if (command.Run) {
    command.Run();
  } else {
    ShowNotAvailable(command.Name);
  }
  CommandMenu = 0;
}

void RunMainMenu() {
  CurrentMenu = 2;
  CurrentItem.fill(1);
  MenuOpen = true;
  LastDrawnMenu = 1;  // differs from Files, so its box is drawn on the first pass
  for (;;) {
    PaintMenuBar();
    ShowTitle(ProductTitle);
    ShowHelp(HelpLevelOn() ? MenuHelpText() : " ");
    KeyCode key = ReadKeyCode();
    // A button held still sends nothing more, so the reader reports it on every call: wait a
    // moment before repainting instead of spinning.
    if (key == KeyHold) WaitForInput(HoldWaitMs);
    if (key >= 'a' && key <= 'z') key = static_cast<KeyCode>(key - 'a' + 'A');
    if (key == KeyClick) key = MenuClick();
    if (IsUpperLetter(key)) key = MenuHotLetter(key);
    MenuAct(key);
  }
}

}  // namespace disklore

// The main menu: the bar of seven titles on row 2, the pull-down under the current title, the
// HelpLine text of every item, and the dispatcher that runs the chosen command and comes back.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "bulkload/drive_settings.h"  // BulkChoices.FloppyDrive and .ExtensionFilter, shown in the Bulk Load menu
#include "screen/current_list.h"
#include "screen/key_reader.h"
#include "shell/welcome_screen.h"
#include "store/package_store.h"

namespace disklore {

constexpr int MenuTitles = 7;
constexpr int MaxMenuItems = 11;

// Highlight flags as the menu records keep them.
constexpr uint8_t MenuHighlighted = 0;
constexpr uint8_t MenuNormal = 1;

// One title or one item. The hot letter is the second character of the text. Titles have
// absolute positions; items are placed relative to the inside of their box.
struct MenuEntry {
  std::string Text;  // at most 30 characters
  uint8_t Highlight = MenuNormal;
  uint8_t Col = 0;
  uint8_t Row = 0;
};

struct PullDown {
  uint8_t Left = 0, Top = 0;                      // absolute corner of the box frame
  uint8_t Count = 0;                              // 0 for the NotePad, which has no pull-down
  std::array<MenuEntry, MaxMenuItems + 1> Items;  // Items[1..Count]
};

struct MenuBarRecord {
  std::array<MenuEntry, MenuTitles + 1> Titles;  // Titles[1..7]
  std::array<PullDown, MenuTitles + 1> Menus;    // Menus[2..7]
};

struct MenuBox {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
// Menu state; it survives every command, so the menu comes back as it was left.
struct MenuState {
  // The titles and items as shown: their texts (the run-time ones brought up to date before
  // each pull-down is painted) and highlights, made from MainMenus.
  MenuBarRecord MenuBar;
  int CurrentMenu = 0;  // 1..7; 0 before the loop starts
  std::array<uint8_t, MenuTitles + 1> CurrentItem = {1, 1, 1, 1, 1, 1, 1, 1};  // per menu, from 1
  bool MenuOpen = false;  // the current menu's pull-down is shown
  int LastDrawnMenu = 0;  // menu whose box is on the screen, 0 none
  MenuBox LastBox;        // geometry of the box on the screen (all 0 when none is)
  // The main menu whose command is running (2 Files, 3 Bulk Load, 4 Search, 5 Listing,
  // 6 Misc Stuff; 0 outside a command), set around each command by RunMenuCommand.
  uint8_t CommandMenu = 0;
};
extern MenuState Menu;

// The menu texts and state as at start-up: no title highlighted, menu closed, every current
// item 1, no command running.
void ResetMenuBar();

// Rows 4-22 blanked in black; the current window is the whole screen afterwards.
void ClearPullDownArea();
// The pull-down of menu m (for menu 1 only the cleared area), with the run-time item texts
// brought up to date first. Leaves the current window inside the box.
void PaintPullDown(int menu);
// The open pull-down, if any, and the seven titles.
void PaintMenuBar();

// The HelpLine text for the current state: the current item's when the menu is open, the
// current menu's when it is closed (always the menu's for the NotePad).
std::string MenuHelpText();

// Translations of one key read in the menu loop (the key already in upper case).
KeyCode MenuHotLetter(KeyCode key);  // "A".."Z": 13 to open a menu or run an item, or 0
KeyCode MenuClick();                 // a click, by the pointer position: 13, 27 or 0
// Acts on one translated key: moves, opens, closes or runs the current item.
void MenuAct(KeyCode key);

// What choosing one item does.
struct MenuCommand {
  const char* Name = "";
  bool NeedsEntries = false;  // refused with the empty-list message while nothing is there
  void (*Run)() = nullptr;
  // The list a Listing item shows (1..3), chosen before the guard counts its entries, so an
  // emptied Search List shown last does not make the catalogue look empty; 0 for the others.
  uint8_t ListKindFirst = 0;
};

// Everything about one item: its text in the pull-down (nullptr for the NotePad, which runs
// from its title), its HelpLine, its command, and for an item that shows a current setting
// the function that writes it into the text before the pull-down is painted.
struct MenuItemSpec {
  const char* Text = nullptr;
  const char* Help = nullptr;
  MenuCommand Command;
  void (*ShowSetting)(std::string& text) = nullptr;
};

// One title with its pull-down; the items end at the first without a command.
struct MenuSpec {
  const char* Title = "";
  uint8_t Col = 0;  // of the title on row 2
  const char* Help = "";
  uint8_t Left = 0, Top = 0;  // corner of the pull-down box frame
  std::array<MenuItemSpec, MaxMenuItems> Items{};
};
// MainMenus[1..7]; menu 1, the NotePad, has its one command as item 1.
extern const std::array<MenuSpec, MenuTitles + 1> MainMenus;
// Item `item` (from 1) of menu `menu`, nullptr where there is none.
const MenuItemSpec* MenuItemAt(int menu, int item);

// Runs (menu, item) through its dispatch entry, with the needs-entries guard.
void RunMenuCommand(int menu, int item);
// Which list a command of the menu counts and walks: the Search List in the Files menu while
// it is on, and in menus 3..6 while it is the list chosen (ListKind 4); else the catalogue.
EntrySource EntrySourceOf(uint8_t menu);

// The main menu loop; never returns (the program ends inside Save & Quit).
[[noreturn]] void RunMainMenu();

}  // namespace disklore

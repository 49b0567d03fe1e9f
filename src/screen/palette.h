// The program's 41 numbered colour attributes, with the monochrome variant that InitVideo
// puts in place on a monochrome adapter or with the MONO switch.
#pragma once
#include <array>
#include <cstdint>

namespace disklore {

constexpr int PaletteEntries = 41;

// Palette[n] is entry n (1..41); index 0 is unused. It stays a global of its own: every
// screen paints through it by name, hundreds of reads in every layer above, and only
// InitVideo's choice (UseColourPalette, UseMonoPalette) writes it; ResetScreenState puts the
// colour palette back.
extern std::array<uint8_t, PaletteEntries + 1> Palette;

// The entries by what they paint; an entry that paints several things has a name for each.
// Palette[n] is never written with a bare number.
enum PaletteEntry : uint8_t {
  PalEditorText = 1,   // text lines in the editors
  PalAboutText = 2,    // the About window's lines
  PalAboutWindow = 3,  // its frame and " more "/" end "
  PalInfoWindow = 6,   // the Hot Keys, Book Data and editor command windows
  PalTagListName = 7,  // names in the Tag List window
  PalWelcome = 9,      // the welcome window
  PalTagListWindow = 9,
  PalLabel = 10,      // a button or menu label; " Search List " on the frame
  PalHotLetter = 11,  // its hot letter
  PalLitLabel = 12,   // the highlighted label; the cursor line of the file pick list
  PalLitHotLetter = 13,
  PalFrame = 14,        // the main frame and window frames; the title line
  PalFieldEdit = 16,    // entry form fields while they are edited
  PalEditorTitle = 16,  // the title in an editor's frame
  PalEditorFrame = 17,  // every text buffer's frame; the file pick window
  PalSummary = 17,      // the entry summary's window and labels
  // The entry form, the record screen and the File Finder.
  PalFieldShown = 18,   // entry form fields and text boxes on show
  PalEditorMark = 19,   // the marked line in an editor
  PalFinderFrame = 26,  // File Finder windows
  PalFinderCursor = 27,
  PalFinderText = 28,
  PalTagMark = 29,  // " -Tagged-" on the record screen
  // One-line fields in their own windows: the settings, the export destination.
  PalField = 21,        // a one-line field being edited
  PalFieldWindow = 36,  // the window around such a field; the count boxes of long runs
  // Dialogs, printing and export.
  PalWait = 22,          // the "Please Wait" window
  PalChooser = 23,       // the source, list and append/replace choosers
  PalQuestion = 23,      // the yes/no question
  PalChosen = 24,        // their chosen option
  PalOption = 25,        // their other options
  PalHelpLine = 32,      // the HelpLine on row 24
  PalNote = 32,          // the one-line notes
  PalPrinterError = 33,  // the printer's error box
  PalErrorBox = 33,      // the numbered messages' error box
  // The list browser, its summary and the file pick list.
  PalListCursor = 34,  // the cursor line; a selected file
  PalListLine = 35,    // the other lines
  PalSummaryValue = 34,
  // Quick Pick.
  PalPickCursor = 36,
  PalPickLine = 37,
  PalPickWindow = 38,
  // Texts inside the settings and search windows.
  PalWindowText = 20,
  PalPointerChar = 40,  // the pointer characters on offer
};

// The two columns of the table, index as above.
extern const std::array<uint8_t, PaletteEntries + 1> ColourPalette;
extern const std::array<uint8_t, PaletteEntries + 1> MonoPalette;

// Puts the colour column in place (the start-up state).
void UseColourPalette();
// Overwrites the entries that have a monochrome value; 9, 26, 27, 28, 39, 40, 41 keep colour.
void UseMonoPalette();

}  // namespace disklore

// The program's 41 numbered colour attributes, with the monochrome variant that InitVideo
// puts in place on a monochrome adapter or with the MONO switch.
#pragma once
#include <array>
#include <cstdint>

namespace disklore {

constexpr int PaletteEntries = 41;

// Palette[n] is entry n (1..41); index 0 is unused.
extern std::array<uint8_t, PaletteEntries + 1> Palette;

// Entries with a name; the others are still used by number where they are painted.
enum PaletteEntry : uint8_t {
  PalLabel = 10,      // a button or menu label
  PalHotLetter = 11,  // its hot letter
  PalLitLabel = 12,   // the highlighted label
  PalLitHotLetter = 13,
  PalFrame = 14,        // the main frame and window frames
  PalFieldEdit = 16,    // entry form fields while they are edited
  PalEditorFrame = 17,  // every text buffer's frame
  // The entry form, the record screen and the File Finder.
  PalFieldShown = 18,   // entry form fields and text boxes on show
  PalFinderFrame = 26,  // File Finder windows
  PalFinderCursor = 27,
  PalFinderText = 28,
  PalTagMark = 29,  // " -Tagged-" on the record screen
  // One-line fields in their own windows: the settings, the export destination.
  PalField = 21,        // a one-line field being edited
  PalFieldWindow = 36,  // the window around such a field; the count boxes of long runs
  // Printing and export.
  PalChooser = 23,       // the source, list and append/replace choosers
  PalChosen = 24,        // their chosen option
  PalOption = 25,        // their other options
  PalPrinterError = 33,  // the printer's error box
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

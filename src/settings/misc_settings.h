// The Misc Stuff settings: one dialog per field of the configuration record (help level, form
// feed, cursor shape, beeper tone, mouse pointer, printer control code). Each dialog changes
// Config in memory at once; Save & Continue and Save & Quit write it to DISKLORE.CFG.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/key_reader.h"

namespace disklore {

// The frame every settings dialog draws after its PushScreen: columns 1-49, rows 4-22, with
// "[ OK ]" in the bottom border when there is a mouse. The inside is the current window.
constexpr int SettingsLeft = 1, SettingsTop = 4, SettingsRight = 49, SettingsBottom = 22;
constexpr int SettingsOkCol = 33;  // "[ OK ]" on row SettingsBottom, columns 33-38
void SettingsWindow(std::string_view title);
// A click as the settings dialogs read it: on "[ OK ]" Enter, outside the window Esc, else
// the click itself.
KeyCode SettingsClick(KeyCode key);

void SetHelpLevel();
void SetFormFeed();

// The largest cursor scan line: 7 on a colour adapter, 13 on a monochrome one.
int MaxCursorLine();
// The cursor lines after a key of the cursor dialog: Down/Right move the start line up/down,
// Up/Left the end line; each wraps between 0 and maxLine. Other keys change nothing.
void CursorLinesAfter(KeyCode key, int maxLine, uint8_t& startLine, uint8_t& endLine);
void SetCursorSize();

// Beeper limits and step, in Hz.
constexpr int32_t BeeperMaxTone = 7000;
constexpr int32_t BeeperStep = 100;
// The working tone after a key: Up/Left one step up, Down/Right one step down, never past
// 0..7000.
int32_t BeeperToneAfter(KeyCode key, int32_t tone);
void SetBeeperTone();

// The pointer characters on offer and where each stands inside the settings window.
struct PointerChoice {
  uint8_t x, y;
  uint8_t code;
};
constexpr int PointerChoices = 20;
constexpr int PointerColumns = 4;  // a table of 5 rows of 4
extern const std::array<PointerChoice, PointerChoices> PointerTable;
// The entry (1..20) selected after an arrow key, moving through the table and wrapping.
int PointerEntryAfter(KeyCode key, int entry);
// The entry whose character is `code`, 1 when none is.
int PointerEntryOf(uint8_t code);
void SetMousePointer();
// The Misc Stuff item: without a mouse only "Mouse is not active".
void RunMousePointer();

// The printer control code as the field shows it (ESC as a backslash) and as it is kept (a
// backslash as ESC, at most 30 characters, no trailing blanks).
std::string PrinterCodeShown(std::string_view code);
std::string PrinterCodeStored(std::string_view shown);
void SetPrinterControlCode();

}  // namespace disklore

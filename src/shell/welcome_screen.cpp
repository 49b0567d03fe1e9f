/*
 * Draws a fixed greeting in a window of its own, writes a centred notice over one blank row when
 * the catalogue has recorded doubts, and idles until there is input.
 */
#include "shell/welcome_screen.h"

#include <string>

#include "common/fixed_text.h"
#include "platform/keyboard.h"
#include "screen/key_reader.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"
#include "store/open_catalogue.h"
#include "store/open_checks.h"

namespace disklore {

namespace {
constexpr std::string_view BlankLine =
    "                                                                 ";
}  // namespace

constexpr std::array<std::string_view, 9> WelcomeLines = {
    BlankLine,
    "                      Welcome to Disk-Lore!                      ",
    BlankLine,
    "                Diskette Library and File Register               ",
    BlankLine,
    BlankLine,
    "          Help line appears at the bottom of your screen         ",
    "          and displays \"What do I do now\" information.           ",
    BlankLine,
};
static_assert([] {
  for (std::string_view line : WelcomeLines)
    if (line.size() != 65) return false;
  return true;
}());

void ShowWelcomeScreen() {
  PushScreen();
  OpenWindow({5, 6, 75, 17, 2, Palette[PalWelcome], ""});
  ShowHelp("Press any key to start using Disk-Lore!");
  for (int row = 1; row <= static_cast<int>(WelcomeLines.size()); ++row) {
    PutText(1, row, Palette[PalWelcome], WelcomeLines[row - 1]);
  }
  // A catalogue that the start found something wrong with says so on the empty line.
  if (!Catalogue().CatalogueDoubts.empty()) {
    const std::string_view doubt = CatalogueDoubtText;
    const std::size_t width = WelcomeLines[0].size();
    // Row 6 is WelcomeLines[5], a blank one. A 41-character text gets (65 - 41) / 2 = 12 leading
    // spaces; above 65 the unsigned subtraction would wrap.
    PutText(1, 6, Palette[PalWelcome],
            PadTo(std::string((width - doubt.size()) / 2, ' ') + std::string(doubt), width));
  }
  while (!WaitAnyInput()) IdleWait();
  PopScreen();
}

}  // namespace disklore

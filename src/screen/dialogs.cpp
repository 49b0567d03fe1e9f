#include "screen/dialogs.h"

#include <algorithm>
#include <cmath>

#include "common/fixed_text.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "platform/backend.h"
#include "screen/current_list.h"
#include "screen/key_reader.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"
#include "store/package_store.h"

namespace disklore {

namespace {

const char* const ArrowHelp = "Use left or right arrow for selection, <CR> to accept";

// The open wait window: the tick count when it appeared, which CloseWait measures from.
struct WaitWindowState {
  uint32_t waitStart = 0;
};
WaitWindowState WaitWindow;

// Half width of a centred dialog: a minimum for short texts, else half the text plus a
// margin. Never wider than the screen allows (columns 1..79 around column 40).
int HalfWidth(int length, int minimum, int margin) {
  int h = length < 30 ? minimum : length / 2 + margin;
  return std::min(h, 39);
}

// Texts longer than the interior of a dialog of half width h are cut so they stay inside it.
std::string FitInside(std::string_view text, int h) {
  return CutTo(text, static_cast<std::size_t>(2 * h - 1));
}

// Writes text centred in a dialog of half width h on an inside row.
void PutCentred(int h, int row, uint8_t attr, const std::string& text) {
  PutText(h - static_cast<int>(text.size()) / 2, row, attr, text);
}

bool Outside(int left, int top, int right, int bottom) {
  return Mouse.MouseCol < left || Mouse.MouseCol > right || Mouse.MouseRow < top ||
         Mouse.MouseRow > bottom;
}

}  // namespace

bool AskYesNo(std::string_view question) {
  PushScreen();
  bool yes = false;
  ShowHelp(ArrowHelp);
  int h = HalfWidth(static_cast<int>(question.size()), 19, 4);
  uint8_t plain = Palette[PalQuestion];
  uint8_t lit = Palette[PalChosen];
  OpenWindow({static_cast<uint8_t>(40 - h), 10, static_cast<uint8_t>(40 + h), 16, 2, plain,
              "Please Respond"});
  PutCentred(h, 2, plain, FitInside(question, h));
  for (;;) {
    if (yes) {
      PutText(h - 9, 4, lit, " \xAE Yes \xAF ");
      PutText(h, 4, plain, "   No   ");
    } else {
      PutText(h - 9, 4, plain, "   Yes   ");
      PutText(h, 4, lit, " \xAE No \xAF ");
    }
    KeyCode key = static_cast<KeyCode>(UpperChar(static_cast<char>(ReadKeyCode())));
    if (key == KeyClick) {
      // The first click on a button selects it, the second confirms it.
      if (Mouse.MouseRow == 14 && Mouse.MouseCol >= 31 && Mouse.MouseCol <= 37) {
        if (yes)
          key = 'Y';
        else
          yes = true;
      } else if (Mouse.MouseRow == 14 && Mouse.MouseCol >= 40 && Mouse.MouseCol <= 47) {
        if (yes)
          yes = false;
        else
          key = 'N';
      } else if (Outside(40 - h, 10, 40 + h, 16)) {
        key = KeyEsc;
      }
    }
    if (key == KeyEsc || key == 'N') {
      yes = false;
      break;
    }
    if (key == 'Y') {
      yes = true;
      break;
    }
    if (key == KeyEnter) break;
    if (key == KeyLeft || key == KeyRight) yes = !yes;
  }
  PopScreen();
  return yes;
}

bool SelectChoice(bool current, std::string_view line1, std::string_view line2,
                  std::string_view choice1, std::string_view choice2) {
  PushScreen();
  bool first = !current;  // the dialog proposes the change
  std::string text1 = "   " + std::string(line1) + "   ";
  std::string text2 = "   " + std::string(line2) + "   ";
  std::string lit1 = " \xAE " + std::string(choice1) + " \xAF ";
  std::string lit2 = " \xAE " + std::string(choice2) + " \xAF ";
  std::string plain1 = "   " + std::string(choice1) + "   ";
  std::string plain2 = "   " + std::string(choice2) + "   ";
  int n = std::max({static_cast<int>(choice1.size() + choice2.size()),
                    static_cast<int>(text1.size()), static_cast<int>(text2.size())});
  int h = HalfWidth(n, 19, 4);
  ShowHelp(ArrowHelp);
  uint8_t attr = Palette[PalChooser];
  OpenWindow({static_cast<uint8_t>(40 - h), 10, static_cast<uint8_t>(40 + h), 18, 2, attr,
              "Please Select"});
  PutCentred(h, 2, attr, FitInside(text1, h));
  PutCentred(h, 4, attr, FitInside(text2, h));
  int w1 = static_cast<int>(lit1.size());
  int w2 = static_cast<int>(lit2.size());
  char letter1 = choice1.empty() ? '\0' : UpperChar(choice1[0]);
  char letter2 = choice2.empty() ? '\0' : UpperChar(choice2[0]);
  for (;;) {
    PutText(h - w1 - 1, 6, first ? Palette[PalChosen] : Palette[PalOption], first ? lit1 : plain1);
    PutText(h + 2, 6, first ? Palette[PalOption] : Palette[PalChosen], first ? plain2 : lit2);
    KeyCode key = static_cast<KeyCode>(UpperChar(static_cast<char>(ReadKeyCode())));
    if (key == KeyClick) {
      if (Mouse.MouseRow == 16 && Mouse.MouseCol >= 40 - w1 - 1 && Mouse.MouseCol <= 39) {
        if (first)
          key = KeyEnter;
        else
          first = true;
      } else if (Mouse.MouseRow == 16 && Mouse.MouseCol >= 42 && Mouse.MouseCol <= 42 + w2) {
        if (first)
          first = false;
        else
          key = KeyEnter;
      } else if (Outside(40 - h, 10, 40 + h, 18)) {
        key = KeyEsc;
      }
    }
    // Tested in this order, so a letter both choices start with selects the second.
    if (letter1 && key == static_cast<KeyCode>(letter1)) first = true;
    if (letter2 && key == static_cast<KeyCode>(letter2)) first = false;
    if (key == KeyEsc) {
      first = current;
      break;
    }
    if (key == KeyEnter) break;
    if (key == KeyLeft || key == KeyRight) first = !first;
  }
  PopScreen();
  return first;
}

void ShowWait(std::string_view message) {
  PushScreen();
  WaitWindow.waitStart = TickCount();
  ShowHelp("Please wait... ");
  std::string text = CutTo(" " + std::string(message) + " ", 79);
  int h = HalfWidth(static_cast<int>(text.size()), 15, 4);
  uint8_t attr = Palette[PalWait];
  OpenWindow(
      {static_cast<uint8_t>(40 - h), 10, static_cast<uint8_t>(40 + h), 16, 2, attr, "Please Wait"});
  PutCentred(h, 3, attr, FitInside(text, h));
  Beep(50);
}

void CloseWait(int32_t seconds) {
  if (Program.MessageDelay > 0 && seconds > 0) {
    // Measured from when the window opened, not from now.
    double until = static_cast<double>(WaitWindow.waitStart) + static_cast<double>(seconds) * 18.2;
    for (;;) {
      double now = static_cast<double>(TickCount());
      // A tick count that restarted at midnight has passed the target too.
      if (now > until || now < static_cast<double>(WaitWindow.waitStart) || StopRequested()) break;
      double ms = (until - now) * 1000.0 / 18.2;
      // One sleep for the rest of the time: nothing else can happen meanwhile.
      Delay(static_cast<int>(std::max(std::ceil(ms), 1.0)));
    }
  }
  Beep(50);
  PopScreen();
}

void ResetWaitWindow() { WaitWindow = {}; }

void PressAnyKey() {
  ShowHelp("Press any key to continue ... ");
  while (ReadKeyCode() == KeyHold) {
  }
}

void ShowNote(int row, std::string_view message) {
  PushScreen();
  Beep(50);
  std::string text = CutTo("  " + std::string(message) + "  ", 79);
  int h = HalfWidth(static_cast<int>(text.size()), 16, 1);
  row = std::clamp(row, 1, 23);
  uint8_t attr = Palette[PalNote];
  OpenWindow({static_cast<uint8_t>(40 - h), static_cast<uint8_t>(row), static_cast<uint8_t>(40 + h),
              static_cast<uint8_t>(row + 2), 2, attr, ""});
  PutCentred(h, 1, attr, FitInside(text, h));
  PressAnyKey();
  PopScreen();
}

void KeyDisplayText(std::string& keyText, uint8_t listKind) {
  int fields = listKind == ListSearchList ? Slist.LoadOption : listKind;
  // 1-based positions at which a blank goes in, in order.
  int first = 0, second = 0;
  if (fields == 2)
    first = 13, second = 36;
  else if (fields == 3)
    first = 21, second = 36;
  for (int position : {first, second}) {
    if (position == 0) continue;
    auto at = static_cast<std::size_t>(position - 1);
    if (at <= keyText.size()) keyText.insert(at, 1, ' ');
  }
  if (keyText.size() > 79) keyText.resize(79);
}

void KeyDisplayText(std::string& keyText) { KeyDisplayText(keyText, CurrentList.ListKind); }

void ClearPromptLine() { PutText(12, 2, Palette[PalFrame], std::string(62, ' ')); }

}  // namespace disklore

/*
 * Turns keys and clicks into moves of the current choice until one is taken or the row is left.
 * RunChoiceRow draws, reads a key and hands it to ChoiceKey, which asks the row's callbacks about
 * letters and click positions. `current` belongs to the caller and is changed in place, so the
 * next draw shows the move.
 */
#include "screen/choice_row.h"

#include <algorithm>
#include <string>

#include "common/fixed_text.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"

namespace disklore {

namespace {
bool OneOf(const std::array<KeyCode, 3>& keys, KeyCode key) {
  // Key 0 is refused first, or it would match the zeros that fill unused places.
  return key != 0 && std::find(keys.begin(), keys.end(), key) != keys.end();
}
}  // namespace

int StepChoice(int current, int count, int step) {
  if (step < 0) return current <= 1 ? count : current - 1;
  return current >= count ? 1 : current + 1;
}

ChoiceResult ChoiceKey(const ChoiceRow& row, int& current, KeyCode key) {
  if (row.translate) key = row.translate(key);
  if (row.ownKey && row.ownKey(key)) return ChoiceResult::Handled;
  // Folded only after ownKey, which therefore still sees a lower-case letter as such.
  if (key >= 'a' && key <= 'z') key = static_cast<KeyCode>(UpperChar(static_cast<char>(key)));
  if (key == KeyClick) {
    const int n = row.at(Mouse.MouseCol, Mouse.MouseRow);
    if (n < 0) return ChoiceResult::Left;
    if (n == 0) return ChoiceResult::Ignored;
    // Compared before `current` is overwritten; afterwards every click would look like one on the
    // current choice.
    const bool taken = row.buttons || n == current;
    current = n;
    return taken ? ChoiceResult::Chosen : ChoiceResult::Moved;
  }
  if (key >= 'A' && key <= 'Z') {
    for (int n = 1; n <= row.count; ++n) {
      // The first choice with the letter wins, so a later duplicate is never reached this way.
      if (row.letter(n) == static_cast<char>(key)) {
        current = n;
        return row.buttons ? ChoiceResult::Chosen : ChoiceResult::Moved;
      }
    }
    return ChoiceResult::Ignored;
  }
  if (OneOf(row.backKeys, key)) {
    current = StepChoice(current, row.count, -1);
    return ChoiceResult::Moved;
  }
  if (OneOf(row.onKeys, key)) {
    current = StepChoice(current, row.count, 1);
    return ChoiceResult::Moved;
  }
  if (key == KeyEnter) return ChoiceResult::Chosen;
  if (key == KeyEsc) return ChoiceResult::Left;
  return ChoiceResult::Ignored;
}

int RunChoiceRow(const ChoiceRow& row, int& current, const std::function<void()>& draw,
                 const std::function<bool(int)>& usable) {
  for (;;) {
    draw();
    const KeyCode key = ReadKeyCode();
    const ChoiceResult result = ChoiceKey(row, current, key);
    if (result == ChoiceResult::Left) return 0;
    if (result != ChoiceResult::Chosen) continue;
    // A refused choice stays current and the loop draws it again.
    if (!usable || usable(current)) return current;
  }
}

// Both forms put three characters on either side of the name, so one exactly covers the other when
// redrawn.
void DrawChoice(int x, int y, std::string_view name, bool chosen) {
  if (chosen)
    PutText(x, y, Palette[PalChosen], " \xAE " + std::string(name) + " \xAF ");
  else
    PutText(x, y, Palette[PalOption], "   " + std::string(name) + "   ");
}

}  // namespace disklore

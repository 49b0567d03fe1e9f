// A row of choices read from the keyboard and the mouse: the buttons of a button bar, or the
// options of a chooser window. The arrow keys of the row step through it with wrap-around, a
// hot letter finds its choice, a click picks what is under the pointer, Enter takes the
// current choice and Esc leaves.
#pragma once
#include <array>
#include <functional>
#include <string_view>

#include "screen/key_reader.h"

namespace disklore {

struct ChoiceRow {
  int count = 0;  // choices 1..count
  // The keys that step back and on (0 fills the unused places).
  std::array<KeyCode, 3> backKeys{};
  std::array<KeyCode, 3> onKeys{};
  // The upper-case hot letter of choice n, or 0.
  std::function<char(int n)> letter;
  // The choice under the pointer cell: its number, 0 for none, -1 outside the row's window
  // (which leaves the row).
  std::function<int(int col, int row)> at;
  // A button bar takes a button as soon as its hot letter is typed or it is clicked; a
  // chooser only moves to the option, and takes it on Enter or a click on the current one.
  bool buttons = false;
  // Maps each key before the row looks at it (0: the key is ignored); none by default.
  std::function<KeyCode(KeyCode)> translate;
  // The keys the screen acts on itself, offered after translate and before the row looks at
  // them: true when it took the key.
  std::function<bool(KeyCode)> ownKey;
};

// The previous (step -1) or next (step 1) of choices 1..count, wrapping around.
int StepChoice(int current, int count, int step);

enum class ChoiceResult { Ignored, Handled, Moved, Chosen, Left };  // Handled: by ownKey
// What one key does to the row; `current` follows it. Letters are looked at in upper case.
ChoiceResult ChoiceKey(const ChoiceRow& row, int& current, KeyCode key);

// The loop of a row: draw, read a key, act, until a choice is taken that `usable` accepts
// (its number; `current` is it) or the row is left (0). A button taken by its letter or a
// click is not drawn lit again: the caller does that where its action shows it.
int RunChoiceRow(const ChoiceRow& row, int& current, const std::function<void()>& draw,
                 const std::function<bool(int)>& usable = nullptr);

// An option of a chooser window: lit between guillemets, or plain.
void DrawChoice(int x, int y, std::string_view name, bool chosen);

}  // namespace disklore

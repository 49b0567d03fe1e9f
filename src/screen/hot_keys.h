// The global hot keys: the key reader serves them on every screen, but what they run lives
// above the screen layer, so the shell fills this table at start-up. An empty slot does
// nothing.
#pragma once
#include <array>
#include <cstddef>

namespace disklore {

enum class HotKeyAction {
  EditorCommands,   // F1
  NotePad,          // F2, Alt-N
  SaveAndContinue,  // F3, Alt-S
  SaveAndQuit,      // F4, Alt-Q, Alt-X
  TagList,          // F5, Alt-T
  Count
};

using HotKeyHandler = void (*)();

// The hot-key table: what the shell registered for each action, and the busy flags of the
// operations owned outside the shell (QuitBusy and SaveBusy live in the run state). Each
// operation sets its own flag while it runs, so its hot key does nothing inside it.
struct HotKeyTable {
  std::array<HotKeyHandler, std::size_t(HotKeyAction::Count)> Handlers{};
  bool TagListBusy = false;  // the Tag List window is open
  bool EditorBusy = false;   // the NotePad is being edited (not the Description/Hardware editors)
  bool CommandListBusy = false;  // the editor command list is shown
  bool operator==(const HotKeyTable&) const = default;
};
extern HotKeyTable HotKeys;

void SetHotKeyAction(HotKeyAction action, HotKeyHandler handler);
// Runs what the shell registered for the action; nothing when it registered nothing.
void RunHotKeyAction(HotKeyAction action);
// All three busy flags false (start-up); the handlers stay as registered.
void ResetHotKeyBusyFlags();
// The table as before start-up: nothing registered, nothing busy.
void ResetHotKeys();

}  // namespace disklore

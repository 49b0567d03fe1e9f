// The global hot keys: the key reader serves them on every screen, but what they run lives
// above the screen layer, so the shell fills this table at start-up. An empty slot does
// nothing.
#pragma once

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

void SetHotKeyAction(HotKeyAction action, HotKeyHandler handler);
// Runs what the shell registered for the action; nothing when it registered nothing.
void RunHotKeyAction(HotKeyAction action);

}  // namespace disklore

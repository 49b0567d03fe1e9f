/*
 * Stores and calls the registered handlers; the action's enum value is used unchecked as the array
 * index, so HotKeyAction::Count must not be passed.
 */
#include "screen/hot_keys.h"

namespace disklore {

HotKeyTable HotKeys;

void SetHotKeyAction(HotKeyAction action, HotKeyHandler handler) {
  HotKeys.Handlers[std::size_t(action)] = handler;
}

void RunHotKeyAction(HotKeyAction action) {
  if (HotKeyHandler handler = HotKeys.Handlers[std::size_t(action)]) handler();
}

void ResetHotKeyBusyFlags() {
  HotKeys.TagListBusy = false;
  HotKeys.EditorBusy = false;
  HotKeys.CommandListBusy = false;
}

void ResetHotKeys() { HotKeys = {}; }

}  // namespace disklore

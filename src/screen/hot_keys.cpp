/*
 * Keeps one function pointer per action in a file-local array; registering overwrites the slot,
 * and running calls whatever it holds.
 */
#include "screen/hot_keys.h"

#include <array>
#include <cstddef>

namespace disklore {

namespace {

std::array<HotKeyHandler, std::size_t(HotKeyAction::Count)> Handlers{};

}  // namespace

void SetHotKeyAction(HotKeyAction action, HotKeyHandler handler) {
  Handlers[std::size_t(action)] = handler;
}

void RunHotKeyAction(HotKeyAction action) {
  if (HotKeyHandler handler = Handlers[std::size_t(action)]) handler();
}

}  // namespace disklore

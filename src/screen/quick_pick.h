// The Quick Pick: a scrolling, circular list of the category names in the catalogue, from
// which one is chosen with the arrows, a letter jump, Enter or the mouse.
#pragma once
#include <string>

namespace disklore {

// Shows the list starting at the first name; Enter puts the current name into result, Esc
// puts initial back.
void QuickPick(std::string& result, const std::string& initial);

}  // namespace disklore

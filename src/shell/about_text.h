// The About viewer of the Misc Stuff menu: a fixed text about the program, scrolled in a
// window twenty lines at a time.
#pragma once
#include <string>

namespace disklore {

constexpr int AboutLineCount = 371;
constexpr int AboutLineWidth = 56;
constexpr int AboutPageLines = 20;
// The top line of the last page.
constexpr int AboutLastTop = AboutLineCount - AboutPageLines + 1;  // 352

// Line n (1..371) padded to exactly 56 characters; blanks for any other n.
std::string AboutLine(int n);

// The scrolling viewer; returns on Esc (or F10) or a click outside its window.
void ShowAbout();

}  // namespace disklore

// The greeting shown once at start-up while the help level is ON.
#pragma once
#include <array>
#include <string_view>

namespace disklore {

// The nine 65-character lines of the welcome window. A constant.
extern const std::array<std::string_view, 9> WelcomeLines;

// Shows the welcome window until a key or a click, then restores the screen.
void ShowWelcomeScreen();

}  // namespace disklore

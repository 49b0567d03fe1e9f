// The greeting shown once at start-up while the help level is ON.
#pragma once
#include <array>
#include <string>

namespace disklore {

// The nine 65-character lines of the welcome window.
extern const std::array<std::string, 9> WelcomeLines;

// Shows the welcome window until a key or a click, then restores the screen.
void ShowWelcomeScreen();

}  // namespace disklore

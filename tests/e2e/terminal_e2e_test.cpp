// The program on the terminals users have: 8-bit and ASCII locales read back through a
// terminal emulator model, GNU screen, terminals without colours, and MONO on a colour one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "../support/e2e_steps.h"
#include "tmux_session.h"

namespace disklore::e2e {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool LocaleInstalled(const char* name) {
  locale_t l = newlocale(LC_CTYPE_MASK, name, nullptr);
  if (l) freelocale(l);
  return l != nullptr;
}

// The text between "<screen>" and "</screen>" of the last dump in the helper's output.
std::string LastScreen(const std::string& out) {
  std::size_t start = out.rfind("<screen>\n");
  std::size_t end = out.rfind("\n</screen>");
  if (start == std::string::npos || end == std::string::npos || end < start) return "";
  return out.substr(start + 9, end - start - 9);
}

// In each locale the welcome screen and a menu show their frames and text, a letter typed in
// the terminal's own encoding lands in the NotePad as that letter, an 8-bit terminal gets no
// byte it would take as a control, and after Save & Quit the screen is clear (the model has
// no alternate screen) with nothing the terminal sent left for the shell.
TEST(E2ETerminal, EachCharacterSetShowsItsCharactersAndLeavesNothingBehind) {
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c 'import pyte' 2>/dev/null"), 0)
      << "the terminal model needs Debian's python3-pyte";
  struct Case {
    const char* locale;
    bool eightBit;
    const char* typedE;      // é as the terminal sends it
    const char* shownE;      // and as the model shows it (pyte escapes)
    const char* doubleLine;  // the welcome window's double line, or the single line for it
  };
  const Case cases[] = {
      {"C", true, "", "?", "\u2502"},  // nothing typed: a terminal in ASCII has no é
      {"en_US.ISO-8859-1", true, "\\xe9", "\\u00e9", "\u2502"},
      {"C.UTF-8", false, "\\xc3\\xa9", "\\u00e9", "\u2551"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    if (!LocaleInstalled(c.locale)) {
      ADD_FAILURE() << "locale " << c.locale << " is not installed (./test makes it)";
      continue;
    }
    std::string home = NewCatalogueHome();
    ASSERT_FALSE(home.empty());
    std::string command = "cd " + Quoted(home) + " && " + BinaryDir() +
                          "/disklore QUICK; stty raw -echo min 0 time 5; printf '[left:'; "
                          "cat -v; printf ']'";
    std::vector<std::string> args = {
        "/usr/bin/python3", std::string(DISKLORE_SOURCE_DIR) + "/tests/e2e/pyte_terminal.py"};
    if (c.eightBit) args.push_back("--eight-bit");
    // LC_CTYPE too: a model started in the C locale sets LC_CTYPE to a UTF-8 locale in its own
    // environment, which the program would inherit over LANG.
    for (std::string env : {std::string("LANG=") + c.locale, std::string("LC_CTYPE=") + c.locale,
                            std::string("LC_ALL="), std::string("TERM=xterm")}) {
      args.push_back("--env");
      args.push_back(env);
    }
    args.push_back("--");
    args.push_back(command);
    std::string typed = std::string(c.typedE).empty() ? "" : std::string("Caf") + c.typedE;
    std::string shown = std::string(c.typedE).empty() ? "" : std::string("Caf") + c.shownE;
    for (std::string step :
         {std::string("wait:Welcome to Disk-Lore!"), std::string("dump"), std::string("send:\\r"),
          std::string("wait:UnTag All"), std::string("dump"),
          std::string("send:\\x1bOQ"),  // F2: the NotePad
          std::string("wait:Note Pad"), "send:" + typed, "wait:" + shown, std::string("send:\\x1b"),
          std::string("gone:Note Pad"),
          std::string("send:\\x1bOS"),  // F4: Save & Quit
          std::string("wait:Do you want to quit ?"), std::string("send:y"), std::string("end"),
          std::string("dump")})
      args.push_back(step);
    std::string cmd;
    for (const std::string& a : args) cmd += Quoted(a) + " ";
    std::string out;
    int status = RunCommand(cmd + "2>&1", &out);
    ASSERT_EQ(status, 0) << out;
    // The welcome screen and the open Files menu, frames included.
    std::size_t first = out.find("<screen>");
    std::string welcome = LastScreen(out.substr(0, out.find("</screen>", first) + 10));
    EXPECT_NE(welcome.find("\u250c\u2500\u2500\u2500"), std::string::npos) << welcome;
    EXPECT_NE(
        welcome.find(std::string(c.doubleLine) + "                      Welcome to Disk-Lore!"),
        std::string::npos)
        << welcome;
    EXPECT_NE(out.find("\u2502  View       \u2502"), std::string::npos) << out;
    EXPECT_NE(out.find("\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
                       "\u2500\u2500\u2500\u2518"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("c1:0\n"), std::string::npos) << out;
    // After the end: a clear screen, the shell's line at the bottom with nothing typed on it.
    std::string last = LastScreen(out);
    EXPECT_EQ(last.find("Disk-Lore!"), std::string::npos) << last;
    EXPECT_EQ(last.substr(last.rfind('\n') + 1, 8), "[left:] ") << last;
    fs::remove_all(home);
  }
}

// GNU screen inside tmux: Esc closes a menu with nothing sent after it, and Esc then x within
// the escape delay is Alt-X, the quit question.
TEST(E2ETerminal, UnderGnuScreenEscClosesAtOnceAndEscThenALetterIsAlt) {
  ASSERT_EQ(RunCommand("command -v screen >/dev/null"), 0) << "needs Debian's screen";
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  std::string sockets = MakeTempDir();
  ASSERT_EQ(chmod(sockets.c_str(), 0700), 0);
  TmuxSession t(home, "screen -q -c /dev/null " + BinaryDir() + "/disklore QUICK",
                {"SCREENDIR=" + sockets});
  ASSERT_TRUE(PassWelcome(t));
  ASSERT_TRUE(Close(t, "UnTag All"));
  t.SendKeys("Escape x");
  ASSERT_TRUE(t.WaitFor("Do you want to quit ?")) << t.Screen();
  t.SendKeys("y");
  EXPECT_EQ(t.WaitExit(), 0) << t.Screen();
  fs::remove_all(home);
}

// Where the terminal has no colours, or NO_COLOR asks for none, the screen is drawn as on a
// monochrome adapter: the menu bar's hot letters are bright, the other letters not.
TEST(E2ETerminal, WithoutColoursHotLettersAreBright) {
  const std::vector<std::string> settings[] = {{"TERM=xterm-mono"}, {"NO_COLOR=1"}};
  for (const auto& env : settings) {
    SCOPED_TRACE(env[0]);
    std::string home = NewCatalogueHome();
    ASSERT_FALSE(home.empty());
    TmuxSession t(home, BinaryDir() + "/disklore QUICK", env);
    ASSERT_TRUE(t.WaitFor("Welcome to Disk-Lore!"));
    std::string coloured = t.ScreenWithColours();
    for (const char* hot : {"\x1b[1mN\x1b[0m", "\x1b[1mF\x1b[0m", "\x1b[1mQ\x1b[0m"})
      EXPECT_NE(coloured.find(hot), std::string::npos) << coloured;
    EXPECT_EQ(coloured.find("\x1b[1mo"), std::string::npos) << "only the hot letter";
    EXPECT_FALSE(std::regex_search(coloured, std::regex("\x1b\\[([349][0-7])m"))) << "no colour";
    fs::remove_all(home);
  }
}

// MONO on a colour terminal shows the monochrome palette in its colours: the welcome window
// yellow on blue (1E), the lit menu title white on blue (1F), the HelpLine light green (0A);
// the MEMORY monitor, drawn red whatever the palette, stays red.
TEST(E2ETerminal, MonoOnAColourTerminalShowsTheMonochromePaletteInColour) {
  std::string home = NewCatalogueHome();
  ASSERT_FALSE(home.empty());
  TmuxSession t(home, BinaryDir() + "/disklore QUICK MONO MEMORY");
  ASSERT_TRUE(t.WaitFor("Welcome to Disk-Lore!"));
  std::string welcome = t.ScreenWithColours();
  EXPECT_NE(welcome.find("\x1b[93mWelcome to Disk-Lore!"), std::string::npos) << welcome;
  EXPECT_NE(welcome.find("\x1b[44m"), std::string::npos) << welcome;
  t.SendKeys("Enter");
  ASSERT_TRUE(t.WaitFor("UnTag All"));
  std::string menu = t.ScreenWithColours();
  EXPECT_NE(menu.find("\x1b[97m\x1b[44m Files "), std::string::npos) << menu;
  EXPECT_TRUE(std::regex_search(menu, std::regex("\x1b\\[92m *View the all information"))) << menu;
  EXPECT_NE(menu.find("\x1b[31m Memory : "), std::string::npos) << menu;
  EXPECT_TRUE(QuitWithF4(t));
  fs::remove_all(home);
}

}  // namespace
}  // namespace disklore::e2e

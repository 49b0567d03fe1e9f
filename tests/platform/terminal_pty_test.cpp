// The terminal backend on a real pseudo-terminal: what a Present sends, how typed bytes reach
// the keyboard buffer and the mouse driver, the too-small notice, the keyboard protocol, and
// the ways out (exit, stop signals, a terminal that goes away).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/platform_state.h"
#include "platform/terminal_backend.h"
#include "platform/video.h"

namespace disklore {
namespace {

constexpr char DeviceReply[] = "\x1b[?62;22c";
constexpr char EndMark[] = "\x01<end>\x01";

class TerminalOnPty : public ::testing::Test {
 protected:
  int master = -1, slave = -1;
  TerminalBackend* term = nullptr;

  // Each test starts from the platform as at start: a button an earlier test left held in the
  // mouse driver would make this test's press no change.
  void SetUp() override { ResetPlatformState(); }

  void Open(int cols, int rows, bool raw = true) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    if (raw) {  // so replies written ahead are readable at once
      termios t{};
      tcgetattr(slave, &t);
      cfmakeraw(&t);
      tcsetattr(slave, TCSANOW, &t);
    }
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
  }

  // Starts the backend; `reply` is what the terminal answers to the start-up queries.
  void Start(const std::string& reply = DeviceReply) {
    if (!reply.empty()) Type(reply);
    FILE* in = fdopen(slave, "r");
    FILE* out = fdopen(dup(slave), "w");
    term = StartTerminal(in, out);
    ASSERT_NE(term, nullptr);
    SetBackend(term);
  }

  void TearDown() override {
    if (term) term->Restore();
    SetBackend(nullptr);
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Everything the backend has sent so far: a mark written behind it shows where it ends.
  std::string Sent() {
    EXPECT_EQ(write(slave, EndMark, sizeof EndMark - 1), static_cast<ssize_t>(sizeof EndMark - 1));
    std::string got;
    while (got.find(EndMark) == std::string::npos) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) break;  // hang guard only
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got.substr(0, got.find(EndMark));
  }

  static void PutText(int col, int row, const std::string& text, uint8_t attr = 0x07) {
    for (size_t i = 0; i < text.size(); ++i)
      *CellAt(col + static_cast<int>(i), row) = Cell{static_cast<uint8_t>(text[i]), attr};
  }
};

TEST_F(TerminalOnPty, PresentSendsOnlyWhatChanged) {
  Open(100, 30);
  Start();
  std::string start = Sent();
  EXPECT_EQ(start.find("\x1b[>"), std::string::npos) << "no keyboard protocol without an answer";
  EXPECT_NE(start.find("\x1b[?1006h"), std::string::npos) << "SGR mouse reports asked for";
  EXPECT_NE(start.find("\x1b[?1036s\x1b[?1036h"), std::string::npos) << "Alt sends Esc on xterm";
  EXPECT_TRUE(term->HasMouse());

  VideoMemory.fill(Cell{' ', 0x07});
  PutText(1, 1, "Catalogue");
  PutText(10, 5, "\xC9\xCD\xBB", 0x1F);
  SetCursorShape(0x20, 0);
  term->Present();
  std::string full = Sent();
  EXPECT_NE(full.find("Catalogue"), std::string::npos);
  EXPECT_NE(full.find("\u2554\u2550\u2557"), std::string::npos);

  term->Present();
  EXPECT_EQ(Sent(), "") << "nothing changed, nothing sent";

  CellAt(40, 12)->ch = 'Z';
  term->Present();
  std::string one = Sent();
  EXPECT_NE(one.find('Z'), std::string::npos);
  EXPECT_EQ(one.find("Catalogue"), std::string::npos);
  EXPECT_LT(one.size(), 64u) << one;  // a row alone would be 80

  CellAt(40, 12)->attr = 0x4E;  // colour only
  term->Present();
  std::string colour = Sent();
  EXPECT_NE(colour.find("\x1b["), std::string::npos);
  EXPECT_LT(colour.size(), 64u) << colour;

  // The hardware cursor, when shown, is where video memory has it.
  Cursor.col = 5;
  Cursor.row = 3;
  SetCursorShape(6, 7);
  term->Present();
  std::string cursor = Sent();
  EXPECT_NE(cursor.find("\x1b[3;5H"), std::string::npos) << cursor;
  EXPECT_NE(cursor.find("\x1b[?25h"), std::string::npos) << cursor;

  term->Tone(0);
  EXPECT_EQ(Sent(), "");
  term->Tone(440);
  EXPECT_EQ(Sent(), "\a");
}

TEST_F(TerminalOnPty, TypedBytesBecomeBiosKeysAndMouseState) {
  Open(80, 25);
  Start();
  Type("\x1bOPa\x1b[1;5C\x03");
  term->Poll(20000);
  const uint8_t expected[] = {0, 59, 'a', 0, 116, 3};
  for (uint8_t e : expected) {
    ASSERT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), e);
  }
  EXPECT_FALSE(KeyPressed());

  Type("\x1b");  // nothing follows: the Esc key
  term->Poll(20000);
  ASSERT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 27);

  // A press and its release read together are handed over one poll apart.
  Type("\x1b[<0;10;5M\x1b[<0;10;5m");
  term->Poll(20000);
  EXPECT_EQ(MouseDriver.buttons, 1);
  EXPECT_EQ(MouseDriver.x, 9 * 8);
  EXPECT_EQ(MouseDriver.y, 4 * 8);
  term->Poll(20000);
  EXPECT_EQ(MouseDriver.buttons, 0);

  // Reports beyond the 80 x 25 screen keep the pointer on it.
  Type("\x1b[<35;120;40M");
  term->Poll(20000);
  EXPECT_EQ(MouseDriver.x, 79 * 8);
  EXPECT_EQ(MouseDriver.y, 24 * 8);
  EXPECT_EQ(term->ShiftFlags(), 0) << "this terminal cannot tell Alt held";
}

TEST_F(TerminalOnPty, SmallTerminalShowsANoticeUntilEnlarged) {
  Open(60, 20);
  Start();
  Sent();
  VideoMemory.fill(Cell{' ', 0x07});
  PutText(1, 1, "Catalogue");
  term->Present();
  std::string small = Sent();
  EXPECT_NE(small.find("Disk-Lore! needs a terminal"), std::string::npos) << small;
  EXPECT_EQ(small.find("Catalogue"), std::string::npos);
  Type("\x1b[<0;5;2M");  // a click on the notice presses nothing on the hidden screen
  term->Poll(300);       // the swallowed report wakes nobody: the poll runs to its end
  EXPECT_EQ(MouseDriver.buttons, 0);

  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
  std::raise(SIGWINCH);
  term->Present();
  EXPECT_NE(Sent().find("Catalogue"), std::string::npos) << "the whole screen drawn again";
  EXPECT_FALSE(term->tooSmall);
  Type("\x1b[<0;5;2m\x1b[<0;5;2M");
  term->Poll(20000);
  EXPECT_EQ(MouseDriver.buttons, 1) << "once the screen shows, buttons count again";
}

TEST_F(TerminalOnPty, BehindTheNoticeKeysAndClicksAreDroppedWithTheBell) {
  Open(60, 20);
  Start();
  term->Present();
  Sent();
  // F4 then Y would save and quit on a screen the user cannot see.
  Type("\x1bOSy");
  term->Poll(20000);
  EXPECT_FALSE(KeyPressed());
  EXPECT_NE(Sent().find('\a'), std::string::npos) << "the bell says the key went nowhere";
}

TEST_F(TerminalOnPty, PointerIsDrawnOnlyOnceTheTerminalReportsTheMouse) {
  Open(80, 25);
  Start();
  Sent();
  VideoMemory.fill(Cell{' ', 0x07});
  ASSERT_TRUE(DriverMouseReset());
  DriverMouseSetTextPointer(0x0000, 0x6E00 | '@');
  DriverMouseShow();
  term->Present();
  EXPECT_EQ(Sent().find('@'), std::string::npos) << "no pointer before the first report";
  Type("\x1b[<35;20;10M");
  term->Poll(20000);
  term->Present();
  EXPECT_NE(Sent().find('@'), std::string::npos) << "the pointer where the mouse is";
}

TEST_F(TerminalOnPty, CursorShapeFollowsTheScanLines) {
  Open(80, 25);
  Start();
  ASSERT_TRUE(term->cursorShapes);
  Sent();
  VideoMemory.fill(Cell{' ', 0x07});
  Cursor.col = 5;
  Cursor.row = 3;
  SetCursorShape(0, 7);
  term->Present();
  EXPECT_NE(Sent().find("\x1b[1 q"), std::string::npos) << "a block for the large cursor";
  SetCursorShape(6, 7);
  term->Present();
  EXPECT_NE(Sent().find("\x1b[3 q"), std::string::npos) << "an underline for the small one";
  term->Present();
  EXPECT_EQ(Sent(), "") << "the shape is sent when it changes only";
  term->Restore();
  EXPECT_NE(Sent().find("\x1b[0 q"), std::string::npos) << "the terminal's own shape back";
}

TEST_F(TerminalOnPty, AWaitWithoutEndWakesForASignal) {
  Open(80, 25);
  Start();
  Sent();
  std::thread resize([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGWINCH);
  });
  term->Poll(-1);  // returns for the resize, with no key typed
  resize.join();
  EXPECT_FALSE(KeyPressed());
  // A signal that came before the wait began wakes it too.
  std::raise(SIGWINCH);
  term->Poll(-1);
  Type("k");
  term->Poll(-1);
  ASSERT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'k');
}

TEST_F(TerminalOnPty, KeyboardProtocolReportsAltHeld) {
  Open(80, 25);
  Start(std::string("\x1b[?0u") + DeviceReply);
  ASSERT_TRUE(term->kittyKeys);
  EXPECT_NE(Sent().find("\x1b[>30u"), std::string::npos);

  Type("\x1b[57443u");
  term->Poll(20000);
  EXPECT_EQ(term->ShiftFlags(), KbAltFlag);
  Type("\x1b[110;3u");  // Alt-N while Alt is held
  term->Poll(20000);
  EXPECT_EQ(term->ShiftFlags(), KbAltFlag);
  Type("\x1b[57443;1:3u");
  term->Poll(20000);
  EXPECT_EQ(term->ShiftFlags(), 0);
  ASSERT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 49);

  Type("\x1b[57449u\x1b[O");  // Alt down, then the window loses focus
  term->Poll(20000);
  EXPECT_EQ(term->ShiftFlags(), 0);

  term->Restore();
  EXPECT_NE(Sent().find("\x1b[<u"), std::string::npos) << "protocol flags given back";
}

TEST_F(TerminalOnPty, ExitRestoresTheTerminalAndLeavesTheScreenText) {
  Open(80, 25, /*raw=*/false);
  termios before{};
  tcgetattr(slave, &before);
  ASSERT_TRUE(before.c_lflag & ICANON);
  Start("");  // a terminal that never answers the queries
  termios during{};
  tcgetattr(slave, &during);
  EXPECT_FALSE(during.c_lflag & ICANON);
  VideoMemory.fill(Cell{' ', 0x07});
  PutText(1, 1, "Fatal error 2");
  term->Present();
  Sent();

  EXPECT_EXIT(term->Exit(1), ::testing::ExitedWithCode(1), "");
  std::string after = Sent();
  size_t off = after.find("\x1b[?1000l");
  ASSERT_NE(off, std::string::npos) << "mouse reporting switched off";
  EXPECT_NE(after.find("Fatal error 2", off), std::string::npos) << "text left after the restore";
  termios restored{};
  tcgetattr(slave, &restored);
  EXPECT_TRUE(restored.c_lflag & ICANON);
  EXPECT_TRUE(restored.c_lflag & ECHO);
}

TEST_F(TerminalOnPty, RestoreSwitchesReportsOffWhileRawAndReadsAwayThoseInFlight) {
  Open(80, 25);
  Start();
  ASSERT_TRUE(term->answersQueries);
  Sent();
  // The mouse moved while the program was saving on its way out: those reports, and the
  // answer to the query that marks their end, must not reach the shell.
  Type(std::string("\x1b[<35;10;5M\x1b[<35;11;5M") + DeviceReply);
  term->Restore();
  std::string out = Sent();
  size_t mouseOff = out.find("\x1b[?1000l"), query = out.find("\x1b[c"),
         screenBack = out.find("\x1b[?1049l");
  ASSERT_NE(mouseOff, std::string::npos) << out;
  ASSERT_NE(query, std::string::npos) << out;
  ASSERT_NE(screenBack, std::string::npos) << out;
  EXPECT_LT(mouseOff, query);
  EXPECT_LT(query, screenBack) << "reports drained before the modes are given back";
  EXPECT_NE(out.find("\x1b[?1036r"), std::string::npos) << "the user's Alt setting back";
  pollfd p{slave, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "nothing left for the shell to read";
}

void RaiseWithoutCore(int sig) {
  rlimit none{};
  setrlimit(RLIMIT_CORE, &none);  // no core file from the test
  std::raise(sig);
}

TEST_F(TerminalOnPty, SignalsThatEndTheProcessPutTheTerminalBackFirst) {
  for (int sig : {SIGQUIT, SIGUSR1, SIGXCPU, SIGSEGV}) {
    Open(80, 25, /*raw=*/false);
    Start("");
    Sent();
    EXPECT_EXIT(RaiseWithoutCore(sig), ::testing::KilledBySignal(sig), "") << strsignal(sig);
    EXPECT_NE(Sent().find("\x1b[?1000l"), std::string::npos) << strsignal(sig);
    termios restored{};
    tcgetattr(slave, &restored);
    EXPECT_TRUE(restored.c_lflag & ICANON) << strsignal(sig);
    term->Restore();
    close(master);
    close(slave);
  }
}

void SaveWithoutAsking() {
  // A save may still ask something; on the way out every question is left with Esc.
  uint8_t answer = ReadKey();
  std::fprintf(stderr, "saved, answered %d\n", answer);
}

// Told to stop, a wait neither blocks nor ends the program: it gets Esc, with the keys typed
// after the stop left unread, and only the stop point runs the handler.
void WaitThenStopPoint(TerminalBackend* term) {
  term->Poll(20000);
  if (ReadKey() != 27 || !KeyboardBufferEmpty()) std::exit(3);
  KeyboardFlags();
  std::fprintf(stderr, "waited, ");
  StopPoint();
  std::exit(4);
}

TEST_F(TerminalOnPty, StopSignalsSaveAtTheStopPointAndInterruptIsIgnored) {
  Open(80, 25);
  Start();
  SetStopHandler(SaveWithoutAsking);
  std::raise(SIGINT);  // Ctrl-Break is off: the program goes on
  term->Poll(0);
  EXPECT_FALSE(TerminalStopRequested());
  StopPoint();  // nothing to serve
  for (int sig : {SIGTERM, SIGHUP})
    EXPECT_EXIT(
        {
          std::raise(sig);
          Type("x");
          WaitThenStopPoint(term);
        },
        ::testing::ExitedWithCode(0), "waited, saved, answered 27");
}

TEST_F(TerminalOnPty, ATerminalThatGoesAwayEndsTheProgramWithASaveAtTheStopPoint) {
  Open(80, 25);
  Start();
  Sent();
  SetStopHandler(SaveWithoutAsking);
  close(master);
  master = -1;
  // The first wait finds the terminal gone; the next one is a stop's.
  EXPECT_EXIT(
      {
        term->Poll(20000);
        WaitThenStopPoint(term);
      },
      ::testing::ExitedWithCode(0), "waited, saved");
}

}  // namespace
}  // namespace disklore

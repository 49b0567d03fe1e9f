// The terminal input decoder: byte sequences of the common terminals to BIOS key pairs,
// mouse reports, modifier events and the replies to the start-up queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal_backend.h"

namespace disklore {
namespace {

std::string Show(const std::vector<BiosKey>& keys) {
  std::string s;
  for (const BiosKey& k : keys)
    s += "(" + std::to_string(k.ch) + "," + std::to_string(k.scan) + ")";
  return s;
}

std::vector<BiosKey> KeysOf(const DecodedInput& d) {
  std::vector<BiosKey> keys;
  for (const TerminalEvent& e : d.events)
    if (e.kind == TerminalEventKind::Key) keys.push_back(e.key);
  return keys;
}

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<BiosKey> keys;
};

BiosKey X(uint8_t scan) { return {0, scan}; }

TEST(TerminalDecoder, SequencesOfCommonTerminalsGiveThePcKeys) {
  const std::vector<KeyCase> cases = {
      {"letter", "a", {{'a', 30}}},
      {"capital", "N", {{'N', 49}}},
      {"digit and symbol", "1!", {{'1', 2}, {'!', 2}}},
      {"Enter", "\r", {{13, 28}}},
      {"Backspace as DEL", "\x7f", {{8, 14}}},
      {"Backspace as ^H", "\b", {{8, 14}}},
      {"Tab", "\t", {{9, 15}}},
      {"Ctrl-C is a key", "\x03", {{3, 46}}},
      {"lone Esc", "\x1b", {{27, 1}}},
      {"F1 xterm", "\x1bOP", {X(59)}},
      {"F1 rxvt", "\x1b[11~", {X(59)}},
      {"F1 console", "\x1b[[A", {X(59)}},
      {"F4 xterm", "\x1bOS", {X(62)}},
      {"F5 console", "\x1b[[E", {X(63)}},
      {"F5", "\x1b[15~", {X(63)}},
      {"F6", "\x1b[17~", {X(64)}},
      {"F10", "\x1b[21~", {X(68)}},
      {"F11", "\x1b[23~", {X(133)}},
      {"Shift-F1", "\x1b[1;2P", {X(84)}},
      {"Alt-F1", "\x1b[1;3P", {X(104)}},
      {"Ctrl-F5", "\x1b[15;5~", {X(98)}},
      {"Home xterm", "\x1b[H", {X(71)}},
      {"Home application mode", "\x1bOH", {X(71)}},
      {"Home tmux", "\x1b[1~", {X(71)}},
      {"Home rxvt", "\x1b[7~", {X(71)}},
      {"End tmux", "\x1b[4~", {X(79)}},
      {"End xterm", "\x1b[F", {X(79)}},
      {"Up", "\x1b[A", {X(72)}},
      {"Up application mode", "\x1bOA", {X(72)}},
      {"Down", "\x1b[B", {X(80)}},
      {"Left", "\x1b[D", {X(75)}},
      {"Right", "\x1bOC", {X(77)}},
      {"Shift-Up is Up", "\x1b[1;2A", {X(72)}},
      {"PgUp", "\x1b[5~", {X(73)}},
      {"PgDn", "\x1b[6~", {X(81)}},
      {"Ins", "\x1b[2~", {X(82)}},
      {"Del", "\x1b[3~", {X(83)}},
      {"Ctrl-Left xterm", "\x1b[1;5D", {X(115)}},
      {"Ctrl-Right xterm", "\x1b[1;5C", {X(116)}},
      {"Ctrl-Left rxvt", "\x1bOd", {X(115)}},
      {"Ctrl-Right rxvt", "\x1bOc", {X(116)}},
      {"Ctrl-PgDn", "\x1b[6;5~", {X(118)}},
      {"Shift-Tab", "\x1b[Z", {X(15)}},
      {"Shift-Tab console", "\x1b\t", {X(15)}},
      {"Alt-Q", "\x1bq", {X(16)}},
      {"Alt-N", "\x1bn", {X(49)}},
      {"Alt-N with Shift", "\x1bN", {X(49)}},
      {"Alt-X", "\x1bx", {X(45)}},
      {"Alt-1",
       "\x1b"
       "1",
       {X(120)}},
      {"Alt-2",
       "\x1b"
       "2",
       {X(121)}},
      {"Alt-0",
       "\x1b"
       "0",
       {X(129)}},
      {"Alt-O cut short", "\x1bO", {X(24)}},
      {"Alt with punctuation has no code", "\x1b;", {}},
      {"keypad Enter", "\x1bOM", {{13, 28}}},
      {"keypad digit", "\x1bOp", {{'0', 11}}},
      {"two Esc presses", "\x1b\x1b", {{27, 1}, {27, 1}}},
      {"Esc then Up", "\x1b\x1b[A", {{27, 1}, X(72)}},
      {"key after a sequence", "\x1b[Ax", {X(72), {'x', 45}}},
      {"UTF-8 e acute", "\xc3\xa9", {{0x82, 0}}},
      {"UTF-8 pound", "\xc2\xa3", {{0x9C, 0}}},
      {"UTF-8 without a CP437 form", "\xe2\x82\xac", {}},
      {"broken UTF-8 is dropped",
       "\xc3"
       "a",
       {{'a', 30}}},
      {"kitty plain key", "\x1b[97u", {{'a', 30}}},
      {"kitty shifted, no text", "\x1b[97;2u", {{'A', 30}}},
      {"kitty shifted key given", "\x1b[49:33;2u", {{'!', 2}}},
      {"kitty text given", "\x1b[101;1;233u", {{0x82, 0}}},
      {"kitty Alt-N", "\x1b[110;3u", {X(49)}},
      {"kitty Ctrl-C", "\x1b[99;5u", {{3, 46}}},
      {"kitty Enter", "\x1b[13u", {{13, 28}}},
      {"kitty Shift-Tab", "\x1b[9;2u", {X(15)}},
      {"kitty Esc", "\x1b[27u", {{27, 1}}},
      {"kitty release ignored", "\x1b[97;1:3u", {}},
      {"kitty repeat is a press", "\x1b[97;1:2u", {{'a', 30}}},
      {"kitty arrow release ignored", "\x1b[1;1:3A", {}},
      {"kitty keypad Left", "\x1b[57417u", {X(75)}},
      {"xterm modified key", "\x1b[27;3;110~", {X(49)}},
  };
  for (const KeyCase& c : cases) {
    DecodedInput d = DecodeTerminalInput(c.bytes, true);
    EXPECT_EQ(Show(KeysOf(d)), Show(c.keys)) << c.name;
    EXPECT_EQ(d.consumed, c.bytes.size()) << c.name;
  }
}

// Typed characters in each character set reach the program as their code page 437 byte.
TEST(TerminalDecoder, TypedCharactersAreTakenInTheTerminalsCharacterSet) {
  using CS = TerminalCharset;
  struct Case {
    const char* name;
    CS charset;
    std::string bytes;
    std::vector<BiosKey> keys;  // flushed
  };
  const std::vector<Case> cases = {
      {"UTF-8 letters, fraction, shade",
       CS::Utf8,
       "\xc3\xa9\xc3\xbc\xc2\xbd\xe2\x96\x91",
       {{0x82, 0}, {0x81, 0}, {0xAB, 0}, {0xB0, 0}}},
      {"UTF-8 character the code page lacks", CS::Utf8, "\xe2\x82\xac", {}},
      {"ISO-8859-1 letters and fraction",
       CS::Latin1,
       "\xe9\xfc\xbd",
       {{0x82, 0}, {0x81, 0}, {0xAB, 0}}},
      {"ISO-8859-1 8-bit controls are dropped",
       CS::Latin1,
       "\x9b\x85"
       "a",
       {{'a', 30}}},
      {"ISO-8859-1 character the code page lacks", CS::Latin1, "\xa4", {}},
      {"ASCII: high bytes are meta keys", CS::Ascii, "\xee\xb1", {X(49), X(120)}},
      {"ASCII: a lone meta byte", CS::Ascii, "\xe8", {X(35)}},
      {"ASCII: a whole UTF-8 character is the character", CS::Ascii, "\xc3\xa9", {{0x82, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedInput d = DecodeTerminalInput(c.bytes, true, c.charset);
    EXPECT_EQ(Show(KeysOf(d)), Show(c.keys));
    EXPECT_EQ(d.consumed, c.bytes.size());
  }
  // A meta byte that may begin a UTF-8 character waits for the escape delay in ASCII.
  EXPECT_EQ(DecodeTerminalInput("\xc3", false, CS::Ascii).consumed, 0u);
  EXPECT_EQ(DecodeTerminalInput("\xe9", false, CS::Latin1).consumed, 1u);
}

TEST(TerminalDecoder, UnfinishedSequencesWaitUnlessTheDelayHasPassed) {
  struct Case {
    std::string bytes;
    size_t consumedWaiting;  // without flush
    std::vector<BiosKey> keysFlushed;
  };
  const std::vector<Case> cases = {
      {"\x1b", 0, {{27, 1}}},
      {"a\x1b", 1, {{'a', 30}, {27, 1}}},
      {"\x1b[1;5", 0, {}},  // a fragment left when the delay ran out is noise
      {"\x1b[", 0, {}},     // Alt-[ has no PC code
      {"\xc3", 0, {}},
      {"\x1b[<0;10", 0, {}},
      {"x\x1bO", 1, {{'x', 45}, X(24)}},
  };
  for (const Case& c : cases) {
    DecodedInput waiting = DecodeTerminalInput(c.bytes, false);
    EXPECT_EQ(waiting.consumed, c.consumedWaiting) << Show(KeysOf(waiting));
    DecodedInput flushed = DecodeTerminalInput(c.bytes, true);
    EXPECT_EQ(flushed.consumed, c.bytes.size());
    EXPECT_EQ(Show(KeysOf(flushed)), Show(c.keysFlushed));
  }
  // The completed sequence, once the rest has come, is one key.
  EXPECT_EQ(Show(KeysOf(DecodeTerminalInput("\x1b[1;5C", false))), Show({X(116)}));
}

TEST(TerminalDecoder, MouseReportsModifierEventsAndReplies) {
  struct Case {
    std::string bytes;
    TerminalEventKind kind;
    int button, col, row;
    bool release;
  };
  const std::vector<Case> cases = {
      {"\x1b[<0;10;5M", TerminalEventKind::Mouse, 0, 10, 5, false},
      {"\x1b[<0;10;5m", TerminalEventKind::Mouse, 0, 10, 5, true},
      {"\x1b[<32;11;5M", TerminalEventKind::Mouse, 32, 11, 5, false},
      {"\x1b[<35;120;40M", TerminalEventKind::Mouse, 35, 120, 40, false},
      {"\x1b[M *%", TerminalEventKind::Mouse, 0, 10, 5, false},  // old byte form
      {"\x1b[M#*%", TerminalEventKind::Mouse, 3, 10, 5, true},
      {"\x1b[57443u", TerminalEventKind::AltDown, 0, 0, 0, false},
      {"\x1b[57449;3:2u", TerminalEventKind::AltDown, 0, 0, 0, false},
      {"\x1b[57443;1:3u", TerminalEventKind::AltUp, 0, 0, 0, false},
      {"\x1b[O", TerminalEventKind::FocusOut, 0, 0, 0, false},
      {"\x1b[?0u", TerminalEventKind::KittyFlags, 0, 0, 0, false},
      {"\x1b[?62;22c", TerminalEventKind::DeviceReply, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    DecodedInput d = DecodeTerminalInput(c.bytes, false);
    ASSERT_EQ(d.events.size(), 1u) << c.bytes.substr(1);
    const TerminalEvent& e = d.events[0];
    EXPECT_EQ(e.kind, c.kind) << c.bytes.substr(1);
    if (c.kind != TerminalEventKind::Mouse) continue;
    EXPECT_EQ(e.button, c.button) << c.bytes.substr(1);
    EXPECT_EQ(e.col, c.col) << c.bytes.substr(1);
    EXPECT_EQ(e.row, c.row) << c.bytes.substr(1);
    EXPECT_EQ(e.release, c.release) << c.bytes.substr(1);
  }
  // A key typed without Alt tells that Alt is up, should its release have been lost.
  DecodedInput d = DecodeTerminalInput("\x1b[97u", false);
  ASSERT_EQ(d.events.size(), 2u);
  EXPECT_EQ(d.events[0].kind, TerminalEventKind::AltUp);
  // Query replies and a mouse report in one read with keys around them.
  d = DecodeTerminalInput("a\x1b[?1u\x1b[<0;1;1Mb", false);
  EXPECT_EQ(Show(KeysOf(d)), Show({{'a', 30}, {'b', 48}}));
  EXPECT_EQ(d.events.size(), 4u);
}

TEST(TerminalDecoder, MouseButtonsFollowPressDragAndRelease) {
  auto report = [](int button, bool release) {
    TerminalEvent e;
    e.kind = TerminalEventKind::Mouse;
    e.button = button;
    e.release = release;
    return e;
  };
  struct Case {
    uint8_t before;
    int button;
    bool release;
    uint8_t after;
  };
  const std::vector<Case> cases = {
      {0, 0, false, 1},   // left press
      {1, 0, true, 0},    // left release
      {0, 2, false, 2},   // right press: driver bit 1
      {0, 1, false, 4},   // middle press: driver bit 2
      {3, 2, true, 1},    // right up, left still down
      {0, 32, false, 1},  // drag with left: a press not seen is taken as held
      {1, 35, false, 0},  // moving with nothing held: a lost release is corrected
      {1, 64, false, 1},  // the wheel changes no button
      {3, 3, true, 0},    // old byte form: release of all
  };
  for (const Case& c : cases)
    EXPECT_EQ(MouseButtonsAfter(c.before, report(c.button, c.release)), c.after)
        << int(c.before) << " " << c.button;
}

}  // namespace
}  // namespace disklore

namespace disklore {
namespace {

// Whatever a terminal (or a line noise burst) sends, decoding never reads past the bytes,
// never loops, and with nothing more to come uses up everything. Huge numbers in reports must
// not overflow.
TEST(TerminalDecoder, ArbitraryBytesAreAlwaysUsedUpSafely) {
  const std::string alphabet = std::string("\x1b[O<;0123456789Mmu~ZABCDHFPQRSabcd?>", 35) +
                               std::string("\x7f\x80\xc3\xa9\xff\t\r\x00", 8);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    const int len = int(next() % 24);
    for (int i = 0; i < len; ++i) bytes.push_back(alphabet[next() % alphabet.size()]);
    if (round % 50 == 0) bytes += "\x1b[<0;99999999999999999999;5M";
    // Found by the fuzz target: a modifier of an application-mode key too long for an int.
    if (round % 50 == 25) bytes += "\x1bO77777777715P";
    for (TerminalCharset charset :
         {TerminalCharset::Utf8, TerminalCharset::Ascii, TerminalCharset::Latin1}) {
      DecodedInput waiting = DecodeTerminalInput(bytes, false, charset);
      ASSERT_LE(waiting.consumed, bytes.size());
      DecodedInput flushed = DecodeTerminalInput(bytes, true, charset);
      ASSERT_EQ(flushed.consumed, bytes.size()) << "round " << round;
      for (const TerminalEvent& e : flushed.events) {
        if (e.kind != TerminalEventKind::Mouse) continue;
        EXPECT_GE(e.col, 0);
        EXPECT_GE(e.row, 0);
      }
    }
  }
}

}  // namespace
}  // namespace disklore

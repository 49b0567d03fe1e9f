// Terminal input to BIOS key pairs. Terminals differ in what they send for the same key
// (xterm, tmux/screen, rxvt, the Linux console, the kitty keyboard protocol), so the bytes
// are decoded here directly rather than through terminfo, which never knows them all.
#include <optional>
#include <string_view>
#include <vector>

#include "platform/scan_codes.h"
#include "platform/terminal_backend.h"

namespace disklore {

namespace {

// The scan code of the key that types an ASCII character on a US keyboard (0 for none).
uint8_t ScanOfChar(uint8_t c) {
  static constexpr std::string_view shifted = "QWERTYUIOP{}ASDFGHJKL:\"~ZXCVBNM<>?";
  static constexpr std::string_view unshifted = "qwertyuiop[]asdfghjkl;'`zxcvbnm,./";
  // The digit row from 1 (scan 2) to = (scan 13), unshifted and shifted.
  static constexpr std::string_view digitRow = "1234567890-=";
  static constexpr std::string_view digitRowShifted = "!@#$%^&*()_+";
  constexpr uint8_t scanOfOne = 2;
  if (auto p = digitRow.find(static_cast<char>(c)); p != std::string_view::npos)
    return static_cast<uint8_t>(scanOfOne + p);
  if (auto p = digitRowShifted.find(static_cast<char>(c)); p != std::string_view::npos)
    return static_cast<uint8_t>(scanOfOne + p);
  if (c == '\\' || c == '|') return ScanBackslash;
  if (c == ' ') return ScanSpace;
  if (auto p = shifted.find(static_cast<char>(c)); p != std::string_view::npos)
    c = static_cast<uint8_t>(unshifted[p]);
  return ScanOfLetter(static_cast<char>(c));
}

BiosKey Plain(uint8_t ch) { return {ch, ScanOfChar(ch)}; }
BiosKey Extended(uint8_t scan) { return {0, scan}; }

constexpr BiosKey EnterKey{13, ScanEnter};
constexpr BiosKey CtrlEnterKey{10, ScanEnter};
constexpr BiosKey TabKey{9, ScanTab};
constexpr BiosKey BackspaceKey{8, ScanBackspace};
constexpr BiosKey ShiftTabKey{0, ScanShiftTab};

// Alt + a character, as a PC gives it: letters and digits (and - =) have codes; other
// combinations give nothing.
std::optional<BiosKey> AltKey(uint32_t c) {
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  if (c >= 'a' && c <= 'z') return Extended(ScanOfChar(static_cast<uint8_t>(c)));
  if (c >= '1' && c <= '9') return Extended(static_cast<uint8_t>(ScanAlt1 + (c - '1')));
  if (c == '0') return Extended(ScanAlt0);
  if (c == '-') return Extended(ScanAltMinus);
  if (c == '=') return Extended(ScanAltEquals);
  return std::nullopt;
}

// Ctrl + a character: the control code the PC gives, if any.
std::optional<BiosKey> CtrlKey(uint32_t c) {
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  if (c >= 'a' && c <= 'z')
    return BiosKey{static_cast<uint8_t>(c - 'a' + 1), ScanOfChar(static_cast<uint8_t>(c))};
  switch (c) {
    case '[':
      return EscKey;
    case '\\':
      return BiosKey{28, ScanOfChar('\\')};
    case ']':
      return BiosKey{29, ScanOfChar(']')};
    case '6':
    case '^':
      return BiosKey{30, ScanOfChar('6')};
    case '-':
    case '_':
      return BiosKey{31, ScanOfChar('-')};
    default:
      return std::nullopt;
  }
}

struct Mods {
  bool shift = false, alt = false, ctrl = false;
};
// Modifier parameter of xterm-style sequences and of the keyboard protocol: 1 + bits.
Mods ModsOf(int param) {
  int m = param > 1 ? param - 1 : 0;
  return {(m & 1) != 0, (m & 2) != 0, (m & 4) != 0};
}

enum class Fn { None, Up, Down, Right, Left, Home, End, PgUp, PgDn, Ins, Del, F1 };

// A navigation or function key with modifiers. Only the combinations whose PC codes cannot
// be mistaken for other keys are told apart; the rest give the plain key.
std::optional<BiosKey> FunctionKey(Fn key, int fnumber, Mods m) {
  switch (key) {
    case Fn::None:
      return std::nullopt;
    case Fn::Up:
      return Extended(ScanUp);
    case Fn::Down:
      return Extended(ScanDown);
    case Fn::Right:
      return Extended(m.ctrl ? ScanCtrlRight : ScanRight);
    case Fn::Left:
      return Extended(m.ctrl ? ScanCtrlLeft : ScanLeft);
    case Fn::Home:
      return Extended(m.ctrl ? ScanCtrlHome : ScanHome);
    case Fn::End:
      return Extended(m.ctrl ? ScanCtrlEnd : ScanEnd);
    case Fn::PgUp:
      return Extended(m.ctrl ? ScanCtrlPgUp : ScanPgUp);
    case Fn::PgDn:
      return Extended(m.ctrl ? ScanCtrlPgDn : ScanPgDn);
    case Fn::Ins:
      return Extended(ScanIns);
    case Fn::Del:
      return Extended(ScanDel);
    case Fn::F1:
      break;
  }
  if (fnumber >= 1 && fnumber <= 10) {
    int i = fnumber - 1;
    if (m.alt) return Extended(static_cast<uint8_t>(ScanAltF1 + i));
    if (m.ctrl) return Extended(static_cast<uint8_t>(ScanCtrlF1 + i));
    if (m.shift) return Extended(static_cast<uint8_t>(ScanShiftF1 + i));
    return Extended(static_cast<uint8_t>(ScanF1 + i));
  }
  if (fnumber == 11 || fnumber == 12) return Extended(static_cast<uint8_t>(ScanF11 + fnumber - 11));
  return std::nullopt;
}

// The keys of `CSI n ~` (xterm, tmux/screen, rxvt, the Linux console).
std::pair<Fn, int> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return {Fn::Home, 0};
    case 2:
      return {Fn::Ins, 0};
    case 3:
      return {Fn::Del, 0};
    case 4:
    case 8:
      return {Fn::End, 0};
    case 5:
      return {Fn::PgUp, 0};
    case 6:
      return {Fn::PgDn, 0};
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return {Fn::F1, n - 10};
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return {Fn::F1, n - 11};
    case 23:
    case 24:
      return {Fn::F1, n - 12};
    default:
      return {Fn::None, 0};
  }
}

// Parameters of a control sequence: ';' separates them, ':' their sub-parameters. A missing
// number is -1.
using Params = std::vector<std::vector<int>>;
Params ParseParams(std::string_view s) {
  Params ps(1, std::vector<int>(1, -1));
  for (char c : s) {
    if (c == ';') {
      ps.emplace_back(1, -1);
    } else if (c == ':') {
      ps.back().push_back(-1);
    } else if (c >= '0' && c <= '9') {
      int& v = ps.back().back();
      if (v < 0) v = 0;
      if (v < 10'000'000) v = v * 10 + (c - '0');
    }
  }
  return ps;
}
int Param(const Params& ps, size_t i, size_t sub = 0, int def = -1) {
  if (i >= ps.size() || sub >= ps[i].size() || ps[i][sub] < 0) return def;
  return ps[i][sub];
}

class Decoder {
 public:
  Decoder(std::string_view b, bool flush, TerminalCharset charset)
      : b_(b), flush_(flush), charset_(charset) {}

  DecodedInput Run() {
    size_t i = 0;
    while (i < b_.size()) {
      auto c = static_cast<uint8_t>(b_[i]);
      size_t used;
      if (c == 0x1B)
        used = Escape(i);
      else if (c >= 0x80)
        used = HighByte(i);
      else
        used = (Ascii(c), 1);
      if (used == 0) break;  // the rest is still arriving
      i += used;
    }
    out_.consumed = i;
    return std::move(out_);
  }

 private:
  std::string_view b_;
  bool flush_;
  TerminalCharset charset_;
  DecodedInput out_;

  void Key(BiosKey k) { out_.events.push_back({TerminalEventKind::Key, k}); }
  void Key(std::optional<BiosKey> k) {
    if (k) Key(*k);
  }
  void Event(TerminalEventKind kind, int value = 0) {
    TerminalEvent e;
    e.kind = kind;
    e.value = value;
    out_.events.push_back(e);
  }
  uint8_t At(size_t i) const { return static_cast<uint8_t>(b_[i]); }

  void Ascii(uint8_t c) {
    switch (c) {
      case 13:
        Key(EnterKey);
        return;
      case 10:
        Key(CtrlEnterKey);
        return;  // Ctrl-Enter on a PC
      case 9:
        Key(TabKey);
        return;
      case 8:
      case 127:
        Key(BackspaceKey);
        return;
      case 0:
        return;  // Ctrl-Space: a PC gives nothing usable
      default:
        break;
    }
    if (c >= 28 && c < 32)  // Ctrl-\ Ctrl-] Ctrl-^ Ctrl-_
      Key(CtrlKey("\\]^_"[c - 28]));
    else if (c < 32)
      Key(CtrlKey('a' + c - 1));
    else
      Key(Plain(c));
  }

  // UTF-8 lead byte length, 0 when `c` cannot start a sequence.
  static size_t Utf8Length(uint8_t c) {
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
  }

  size_t HighByte(size_t i) {
    uint8_t c = At(i);
    if (charset_ == TerminalCharset::Latin1) {
      // 80h-9Fh are the 8-bit controls, never typed.
      if (c >= 0xA0)
        if (uint8_t ch = UnicodeToCp437(c)) Key(Plain(ch));
      return 1;
    }
    size_t len = Utf8Length(c);
    char32_t cp = c & (0x7F >> len);
    size_t k = 1;
    for (; len > 0 && k < len && i + k < b_.size(); ++k) {
      uint8_t cc = At(i + k);
      if ((cc & 0xC0) != 0x80) break;
      cp = (cp << 6) | (cc & 0x3F);
    }
    bool whole = len > 0 && k == len;
    bool cutOff = len > 0 && !whole && i + k >= b_.size();
    if (charset_ == TerminalCharset::Ascii && !whole) {
      if (cutOff && !flush_) return 0;  // maybe the rest of a character still arriving
      // A meta byte: Alt with the key in the low seven bits.
      Key(AltKey(c & 0x7F));
      return 1;
    }
    if (len == 0) return 1;  // stray byte
    if (cutOff) return flush_ ? b_.size() - i : 0;
    if (!whole) return k;  // broken sequence: drop what came so far
    if (uint8_t ch = UnicodeToCp437(cp)) Key(Plain(ch));
    return len;
  }

  size_t Escape(size_t i) {
    size_t n = b_.size();
    if (i + 1 >= n) {
      if (!flush_) return 0;
      Key(EscKey);  // nothing followed within the delay: the Esc key itself
      return 1;
    }
    uint8_t c = At(i + 1);
    if (c == '[' || c == 'O') {
      size_t used = c == '[' ? Csi(i) : Ss3(i);
      if (used > 0) return used;
      if (!flush_) return 0;
      // Cut short. Two bytes alone were Alt + the character; a longer fragment is noise.
      if (i + 2 >= n) {
        Key(AltKey(c));
        return 2;
      }
      return n - i;
    }
    if (c == 9) {
      Key(ShiftTabKey);  // the Linux console's Shift-Tab
      return 2;
    }
    if (c < 32 || c == 127) {
      Key(EscKey);  // Esc typed before another control key: two keys
      return 1;
    }
    if (c >= 0x80) return 1;  // Alt with a non-ASCII character has no PC code: drop the Alt
    Key(AltKey(c));
    return 2;
  }

  // ESC O x: keys in application mode (xterm, tmux), rxvt's Ctrl-arrows, the keypad.
  size_t Ss3(size_t i) {
    size_t j = i + 2;
    int mod = 0;
    // Capped as the CSI parameters are: a long run of digits must not overflow.
    while (j < b_.size() && At(j) >= '0' && At(j) <= '9') {
      if (mod < 10'000'000) mod = mod * 10 + (At(j) - '0');
      ++j;
    }
    if (j >= b_.size()) return 0;
    uint8_t f = At(j);
    Mods m = ModsOf(mod);
    switch (f) {
      case 'P':
      case 'Q':
      case 'R':
      case 'S':
        Key(FunctionKey(Fn::F1, f - 'P' + 1, m));
        break;
      case 'A':
        Key(FunctionKey(Fn::Up, 0, m));
        break;
      case 'B':
        Key(FunctionKey(Fn::Down, 0, m));
        break;
      case 'C':
        Key(FunctionKey(Fn::Right, 0, m));
        break;
      case 'D':
        Key(FunctionKey(Fn::Left, 0, m));
        break;
      case 'H':
        Key(FunctionKey(Fn::Home, 0, m));
        break;
      case 'F':
        Key(FunctionKey(Fn::End, 0, m));
        break;
      case 'M':
        Key(EnterKey);
        break;
      case 'a':
        Key(Extended(ScanUp));
        break;
      case 'b':
        Key(Extended(ScanDown));
        break;
      case 'c':
        Key(Extended(ScanCtrlRight));
        break;
      case 'd':
        Key(Extended(ScanCtrlLeft));
        break;
      case 'X':
        Key(Plain('='));
        break;
      default:
        if (f >= 'j' && f <= 'y') Key(Plain(static_cast<uint8_t>("*+,-./0123456789"[f - 'j'])));
        break;
    }
    return j + 1 - i;
  }

  size_t Csi(size_t i) {
    size_t n = b_.size();
    size_t j = i + 2;
    if (j >= n) return 0;
    if (At(j) == '[') {  // the Linux console's F1-F5: ESC [ [ A .. E
      if (j + 1 >= n) return 0;
      uint8_t f = At(j + 1);
      if (f >= 'A' && f <= 'E') Key(FunctionKey(Fn::F1, f - 'A' + 1, {}));
      return j + 2 - i;
    }
    if (At(j) == 'M') {  // a mouse report in the old byte form
      if (j + 3 >= n) return 0;
      TerminalEvent e;
      e.kind = TerminalEventKind::Mouse;
      e.button = At(j + 1) - 32;
      e.col = At(j + 2) - 32;
      e.row = At(j + 3) - 32;
      e.release = (e.button & 3) == 3 && (e.button & 96) == 0;
      // Bytes below 33 name no cell: line noise, not a report.
      if (e.button >= 0 && e.col >= 1 && e.row >= 1) out_.events.push_back(e);
      return j + 4 - i;
    }
    char marker = 0;
    if (At(j) >= '<' && At(j) <= '?') marker = static_cast<char>(At(j++));
    size_t paramStart = j;
    while (j < n && At(j) >= 0x30 && At(j) <= 0x3F) ++j;
    std::string_view params = b_.substr(paramStart, j - paramStart);
    // rxvt ends shifted keys with '$', an intermediate byte elsewhere.
    if (!(j < n && At(j) == '$' && marker == 0))
      while (j < n && At(j) >= 0x20 && At(j) <= 0x2F) ++j;
    if (j >= n) {
      // A runaway sequence is dropped rather than waited for forever.
      return (n - i > 64) ? n - i : 0;
    }
    uint8_t f = At(j);
    if (f < 0x40 || f > 0x7E) {
      if (f != '$') return j - i;  // broken: drop it, the byte at j is read anew
    }
    Dispatch(marker, ParseParams(params), f);
    return j + 1 - i;
  }

  void Dispatch(char marker, const Params& ps, uint8_t f) {
    if (marker == '<') {
      if (f != 'M' && f != 'm') return;
      TerminalEvent e;
      e.kind = TerminalEventKind::Mouse;
      e.button = Param(ps, 0, 0, 0);
      e.col = Param(ps, 1, 0, 1);
      e.row = Param(ps, 2, 0, 1);
      e.release = f == 'm';
      out_.events.push_back(e);
      return;
    }
    if (marker == '?') {
      if (f == 'u')
        Event(TerminalEventKind::KittyFlags, Param(ps, 0, 0, 0));
      else if (f == 'c')
        Event(TerminalEventKind::DeviceReply);
      return;
    }
    if (marker != 0) return;
    int p0 = Param(ps, 0);
    int mods = Param(ps, 1, 0, 1);
    int eventType = Param(ps, 1, 1, 1);
    if (f == 'u') {
      std::vector<int> text;
      if (ps.size() > 2)
        for (int cp : ps[2])
          if (cp > 0) text.push_back(cp);
      KittyKey(p0, Param(ps, 0, 1), mods, eventType, text);
      return;
    }
    if (eventType == 3) return;  // a key release
    Mods m = ModsOf(mods);
    switch (f) {
      case '~':
      case '^':
      case '$':
      case '@': {
        if (f == '~' && p0 == 27) {  // xterm's modified ordinary keys: CSI 27 ; mods ; code ~
          KittyKey(Param(ps, 2, 0, 0), -1, mods, 1, {});
          return;
        }
        if (f == '^') m.ctrl = true;
        if (f == '$') m.shift = true;
        if (f == '@') m.ctrl = m.shift = true;
        auto [key, fn] = TildeKey(p0);
        Key(FunctionKey(key, fn, m));
        return;
      }
      case 'A':
        Key(FunctionKey(Fn::Up, 0, m));
        return;
      case 'B':
        Key(FunctionKey(Fn::Down, 0, m));
        return;
      case 'C':
        Key(FunctionKey(Fn::Right, 0, m));
        return;
      case 'D':
        Key(FunctionKey(Fn::Left, 0, m));
        return;
      case 'H':
        Key(FunctionKey(Fn::Home, 0, m));
        return;
      case 'F':
        Key(FunctionKey(Fn::End, 0, m));
        return;
      case 'P':
      case 'Q':
      case 'R':
      case 'S':
        Key(FunctionKey(Fn::F1, f - 'P' + 1, m));
        return;
      case 'Z':
        Key(ShiftTabKey);
        return;
      case 'a':
        Key(Extended(ScanUp));
        return;  // rxvt's shifted arrows
      case 'b':
        Key(Extended(ScanDown));
        return;
      case 'c':
        Key(Extended(ScanRight));
        return;
      case 'd':
        Key(Extended(ScanLeft));
        return;
      case 'O':
        Event(TerminalEventKind::FocusOut);
        return;
      default:
        return;
    }
  }

  // A key of the keyboard protocol: CSI code[:shifted] ; mods[:event] ; text u.
  void KittyKey(int code, int shifted, int mods, int eventType, const std::vector<int>& text) {
    if (code == 57443 || code == 57449) {  // left and right Alt
      Event(eventType == 3 ? TerminalEventKind::AltUp : TerminalEventKind::AltDown);
      return;
    }
    if (code >= 57441 && code <= 57452) return;  // other modifier keys
    if (eventType == 3 || code < 0) return;
    Mods m = ModsOf(mods);
    // Every report carries the modifier state, so a key without Alt means Alt is up even
    // if its release was lost (focus moved away while it was held).
    if (!m.alt) Event(TerminalEventKind::AltUp);
    if (code >= 57399 && code <= 57427) {  // the keypad
      static constexpr Fn nav[] = {Fn::Left, Fn::Right, Fn::Up,  Fn::Down, Fn::PgUp,
                                   Fn::PgDn, Fn::Home,  Fn::End, Fn::Ins,  Fn::Del};
      if (code <= 57408)
        code = '0' + (code - 57399);
      else if (code <= 57416)
        code = ".\x2F*-+\r=,"[code - 57409];
      else if (code <= 57426) {
        Key(FunctionKey(nav[code - 57417], 0, m));
        return;
      } else
        return;
      shifted = -1;
    }
    switch (code) {
      case 27:
        Key(EscKey);
        return;
      case 13:
        Key(EnterKey);
        return;
      case 9:
        Key(m.shift ? ShiftTabKey : TabKey);
        return;
      case 8:
      case 127:
        Key(BackspaceKey);
        return;
      default:
        break;
    }
    if (code >= 57344) return;  // other keys of the protocol's private range
    if (m.alt) {
      Key(AltKey(static_cast<uint32_t>(code)));
      return;
    }
    if (m.ctrl) {
      Key(CtrlKey(static_cast<uint32_t>(code)));
      return;
    }
    if (!text.empty()) {
      for (int cp : text)
        if (uint8_t ch = UnicodeToCp437(static_cast<char32_t>(cp))) Key(Plain(ch));
      return;
    }
    int cp = code;
    bool upper = m.shift != (((mods > 1 ? mods - 1 : 0) & 64) != 0);  // caps lock flips it
    if (m.shift && shifted > 0)
      cp = shifted;
    else if (upper && cp >= 'a' && cp <= 'z')
      cp -= 'a' - 'A';
    if (uint8_t ch = UnicodeToCp437(static_cast<char32_t>(cp))) Key(Plain(ch));
  }
};

}  // namespace

DecodedInput DecodeTerminalInput(std::string_view bytes, bool flush, TerminalCharset charset) {
  return Decoder(bytes, flush, charset).Run();
}

uint8_t MouseButtonsAfter(uint8_t buttons, const TerminalEvent& report) {
  if (report.button & 64) return buttons;  // the wheel moves no button
  int b = report.button & 3;
  uint8_t bit = b == 0 ? 1 : b == 1 ? 4 : b == 2 ? 2 : 0;
  if (report.button & 32) return b == 3 ? 0 : buttons | bit;  // motion: what is held now
  if (report.release) return b == 3 ? 0 : static_cast<uint8_t>(buttons & ~bit);
  return static_cast<uint8_t>(buttons | bit);
}

}  // namespace disklore

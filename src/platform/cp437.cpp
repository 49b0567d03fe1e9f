// Code page 437 as the terminal shows it, and back for typed characters.
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "platform/terminal_backend.h"

namespace disklore {

namespace {

// 00h is shown as a blank (video memory cleared with zeros must look empty), FFh as the
// no-break space the PC drew for it.
constexpr std::array<char32_t, 256> Cp437Table = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// A CP437 character that the VT100 line-drawing set has (or comes near), with the ASCII shown
// where the terminal lacks it. Double and mixed lines use the single line letters.
struct LineGlyph {
  uint8_t cp437;
  char letter;
  char ascii;
};
constexpr LineGlyph LineGlyphs[] = {
    {0xC4, 'q', '-'}, {0xCD, 'q', '-'},                                      // horizontal lines
    {0xB3, 'x', '|'}, {0xBA, 'x', '|'},                                      // vertical lines
    {0xDA, 'l', '+'}, {0xC9, 'l', '+'}, {0xD5, 'l', '+'}, {0xD6, 'l', '+'},  // upper left
    {0xBF, 'k', '+'}, {0xBB, 'k', '+'}, {0xB8, 'k', '+'}, {0xB7, 'k', '+'},  // upper right
    {0xC0, 'm', '+'}, {0xC8, 'm', '+'}, {0xD4, 'm', '+'}, {0xD3, 'm', '+'},  // lower left
    {0xD9, 'j', '+'}, {0xBC, 'j', '+'}, {0xBE, 'j', '+'}, {0xBD, 'j', '+'},  // lower right
    {0xC3, 't', '+'}, {0xCC, 't', '+'}, {0xC6, 't', '+'}, {0xC7, 't', '+'},  // tee right
    {0xB4, 'u', '+'}, {0xB9, 'u', '+'}, {0xB5, 'u', '+'}, {0xB6, 'u', '+'},  // tee left
    {0xC2, 'w', '+'}, {0xCB, 'w', '+'}, {0xD1, 'w', '+'}, {0xD2, 'w', '+'},  // tee down
    {0xC1, 'v', '+'}, {0xCA, 'v', '+'}, {0xCF, 'v', '+'}, {0xD0, 'v', '+'},  // tee up
    {0xC5, 'n', '+'}, {0xCE, 'n', '+'}, {0xD8, 'n', '+'}, {0xD7, 'n', '+'},  // crosses
    {0xB0, 'a', '#'}, {0xB1, 'a', '#'}, {0xB2, 'a', '#'},                    // shades
    {0xDB, '0', '#'}, {0xDC, '0', '#'}, {0xDD, '0', '#'}, {0xDE, '0', '#'},  // blocks
    {0xDF, '0', '#'}, {0xFE, '0', '#'},                                      // and a square
    {0x1E, '-', '^'}, {0x18, '-', '^'}, {0x1F, '.', 'v'}, {0x19, '.', 'v'},  // arrows
    {0x10, '+', '>'}, {0x1A, '+', '>'}, {0x11, ',', '<'}, {0x1B, ',', '<'},
    {0x04, '`', '*'}, {0x07, '~', '*'}, {0xF9, '~', '.'},                    // diamond, bullets
    {0xF8, 'f', '?'}, {0xF1, 'g', '?'}, {0xF3, 'y', '?'}, {0xF2, 'z', '?'},  // ° ± <= >=
    {0xE3, '{', '?'}, {0x9C, '}', '?'},                                      // pi, pound
};

const LineGlyph* LineGlyphOf(uint8_t ch) {
  for (const LineGlyph& g : LineGlyphs)
    if (g.cp437 == ch) return &g;
  return nullptr;
}

// Whether the terminal's acsc lists the VT100 letter (acsc is pairs: letter, its character).
bool AcsHas(std::string_view acsc, char letter) {
  for (size_t i = 0; i + 1 < acsc.size(); i += 2)
    if (acsc[i] == letter) return true;
  return false;
}

std::string Lower(const char* s) {
  std::string out;
  for (; s && *s; ++s)
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*s))));
  return out;
}

}  // namespace

TerminalCharset ChooseCharset(const char* codeset, const char* setting) {
  std::string set = Lower(setting);
  if (set == "utf-8" || set == "utf8") return TerminalCharset::Utf8;
  if (set == "latin1" || set == "latin-1" || set == "iso-8859-1") return TerminalCharset::Latin1;
  if (set == "ascii") return TerminalCharset::Ascii;
  std::string cs = Lower(codeset);
  if (cs == "utf-8" || cs == "utf8") return TerminalCharset::Utf8;
  if (cs == "iso-8859-1" || cs == "iso8859-1" || cs == "iso_8859-1" || cs == "iso88591")
    return TerminalCharset::Latin1;
  return TerminalCharset::Ascii;
}

TerminalGlyph GlyphOf(uint8_t ch, TerminalCharset charset, std::string_view acsc) {
  char32_t u = Cp437ToUnicode(ch);
  if (charset == TerminalCharset::Utf8) return {u, false};
  if (u >= 0x20 && u < 0x7F) return {u, false};
  // The no-break space (FFh) goes as a plain blank: some 8-bit terminals draw A0h as a mark.
  if (u == 0xA0) return {U' ', false};
  if (charset == TerminalCharset::Latin1 && u > 0xA0 && u <= 0xFF) return {u, false};
  if (const LineGlyph* g = LineGlyphOf(ch)) {
    if (AcsHas(acsc, g->letter)) return {static_cast<char32_t>(g->letter), true};
    return {static_cast<char32_t>(g->ascii), false};
  }
  if (ch == 0xFA) return {U'.', false};  // the middle dot in ASCII
  return {U'?', false};
}

std::string BytesOf(const TerminalGlyph& glyph, TerminalCharset charset) {
  if (charset == TerminalCharset::Utf8) return Utf8Of(glyph.ch);
  return std::string(1, static_cast<char>(glyph.ch));
}

char32_t Cp437ToUnicode(uint8_t ch) { return Cp437Table[ch]; }

uint8_t UnicodeToCp437(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<uint8_t>(cp);
  if (cp < 0x80) return 0;
  for (int b = 0x80; b <= 0xFF; ++b)
    if (Cp437Table[b] == cp) return static_cast<uint8_t>(b);
  // Near equivalents a keyboard may give for two of the code page's letters.
  if (cp == U'\u03B2') return 0xE1;  // beta typed for the sharp s
  if (cp == U'\u03BC') return 0xE6;  // Greek mu for the micro sign
  return 0;
}

std::string Utf8Of(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return s;
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text) s += Utf8Of(Cp437ToUnicode(static_cast<uint8_t>(c)));
  return s;
}

}  // namespace disklore

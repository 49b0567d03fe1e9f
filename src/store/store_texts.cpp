// The Description and Hardware texts of the catalogue: scrambling, the character sequence a
// buffer is stored as, and the chains of 50-character pieces in DISKLORE.DB2.
#include <algorithm>
#include <array>
#include <unordered_set>
#include <vector>

#include "common/fixed_text.h"
#include "store/open_catalogue.h"
#include "store/package_store.h"
#include "store/text_lines.h"

namespace disklore {

namespace {

// The pivot is the character at this position (or the last one of a shorter text); it is
// never changed, so reading finds the same table offset that writing used.
constexpr std::size_t PivotLimit = 3;
constexpr std::size_t OffsetRange = 61;
constexpr std::size_t ScrambleTableSize = OffsetRange + TextPieceWidth + 1;

constexpr std::array<uint8_t, ScrambleTableSize> MakeScrambleTable() {
  std::array<uint8_t, ScrambleTableSize> table{};
  uint32_t x = 0x2F6B1D3u;
  for (auto& b : table) {
    x = x * 1103515245u + 12345u;
    uint8_t v = uint8_t(x >> 16);
    b = v == 0 ? uint8_t(0xA5) : v;  // a zero would leave its character readable
  }
  return table;
}
constexpr std::array<uint8_t, ScrambleTableSize> ScrambleTable = MakeScrambleTable();

std::size_t ScrambleOffset(uint8_t pivot) { return (std::size_t(pivot) * 37 + 11) % OffsetRange; }

constexpr char CarriageReturn = '\r';

// The piece into record, whose room is used again.
void ReadPiece(int32_t piece, TextRecord& record) {
  // A link outside the file would read another file's bytes or nothing at all.
  if (piece < 1 || piece >= RecordCount(Catalogue().TextFile))
    FatalDamage(Catalogue().TextFile, DamageTextReference);
  std::array<uint8_t, TextRecordSize> bytes{};
  ReadRecord(Catalogue().TextFile, piece, bytes.data());
  DecodeTextRecord(bytes.data(), record);
}

using ChainPiece = TextChainPiece;

// The pieces of a chain in text order in pieces[0, count), all checked before anything is done
// with them. The vector is the caller's, used again from one text to the next: the pieces past
// count are left for the next chain, so that their strings keep their room.
std::size_t ReadChain(int32_t first, std::vector<ChainPiece>& pieces) {
  // A short chain is looked through for a piece met before; a long one keeps a set.
  constexpr std::size_t ShortChain = 32;
  std::size_t count = 0;
  std::unordered_set<int32_t> seen;
  int32_t piece = first;
  do {
    if (count < ShortChain) {
      for (std::size_t i = 0; i < count; ++i)
        if (pieces[i].number == piece) FatalDamage(Catalogue().TextFile, DamageTextLoop);
    } else {
      if (seen.empty())
        for (std::size_t i = 0; i < count; ++i) seen.insert(pieces[i].number);
      if (!seen.insert(piece).second) FatalDamage(Catalogue().TextFile, DamageTextLoop);
    }
    if (count == pieces.size()) pieces.emplace_back();
    ChainPiece& p = pieces[count++];
    p.number = piece;
    ReadPiece(piece, p.record);
    piece = p.record.Next;
  } while (piece != TextChainEnd);
  return count;
}

// What reading one text works in: its pieces and the lines they make. Used again by the next
// text unless a text is read while another one's pieces are being gone through.
// The record's own pieces and split (open_catalogue.h), or, while those are in use, the
// scratch's.
class ChainScratch {
 public:
  ChainScratch()
      : record_(Catalogue()),
        holds_(!record_.ChainBusy),
        pieces_(holds_ ? record_.ChainPieces : ownPieces_),
        split_(holds_ ? record_.ChainSplit : ownSplit_) {
    record_.ChainBusy = true;
  }
  ~ChainScratch() {
    if (holds_) record_.ChainBusy = false;
  }
  ChainScratch(const ChainScratch&) = delete;
  ChainScratch& operator=(const ChainScratch&) = delete;
  std::vector<ChainPiece>& pieces() { return pieces_; }
  // A split that starts afresh, its buffer kept.
  TextLineSplit& split() {
    split_.pending.clear();
    split_.lines = 0;
    return split_;
  }

 private:
  OpenCatalogue& record_;
  bool holds_;
  std::vector<ChainPiece> ownPieces_;
  TextLineSplit ownSplit_;
  std::vector<ChainPiece>& pieces_;
  TextLineSplit& split_;
};

// The lines of a text, as EachTextLine gives them, to line(k, text).
template <typename OnLine>
void ForEachTextLine(int32_t firstPiece, std::size_t maxLines, OnLine&& line) {
  // Lines past the limit are read and dropped: a text never overruns the buffer it is
  // loaded into, whichever buffer it was written from.
  ChainScratch scratch;
  std::vector<ChainPiece>& pieces = scratch.pieces();
  TextLineSplit& split = scratch.split();
  const std::size_t count = ReadChain(firstPiece, pieces);
  for (std::size_t i = 0; i < count; ++i) {
    std::string& piece = pieces[i].record.Piece;  // the scratch's own: unscrambled in place
    ScrambleChars(piece.data(), piece.size());
    SplitTextPiece(split, piece, [&](std::size_t k, std::string_view text) {
      if (k <= maxLines) line(k, text.substr(0, LineLength));
      return true;
    });
  }
}

}  // namespace

void ScrambleChars(char* s, std::size_t n) {
  if (n == 0) return;
  n = std::min(n, TextPieceWidth);
  const std::size_t p = std::min(PivotLimit, n);  // 1-based
  const char pivot = s[p - 1];
  const uint8_t* mask = ScrambleTable.data() + ScrambleOffset(uint8_t(pivot)) + 1;
  // Every position, then the pivot put back: a loop without a branch, which the compiler
  // runs many characters at a time (the scans unscramble every record of a file).
  for (std::size_t i = 0; i < n; ++i) s[i] = char(uint8_t(s[i]) ^ mask[i]);
  s[p - 1] = pivot;
}

std::string Scramble(std::string_view text) {
  std::string s = CutTo(text, TextPieceWidth);
  ScrambleChars(s.data(), s.size());
  return s;
}

char UnscrambledFirstChar(const uint8_t* stored, std::size_t width) {
  const std::size_t n = std::min<std::size_t>(stored[0], std::min(width, TextPieceWidth));
  if (n == 0) return ' ';  // an empty field reads as blanks
  const std::size_t p = std::min(PivotLimit, n);
  if (p == 1) return char(stored[1]);
  return char(stored[1] ^ ScrambleTable[ScrambleOffset(stored[p]) + 1]);
}

std::size_t UnscrambleField(const uint8_t* stored, std::size_t width, char* out) {
  const std::size_t n = std::min<std::size_t>(stored[0], std::min(width, TextPieceWidth));
  std::copy(stored + 1, stored + 1 + n, out);
  ScrambleChars(out, n);
  return n;
}

std::string EncodeText(const EditorBuffer& buffer) {
  std::string sequence;
  int n = LastUsedLine(buffer);
  for (int k = 1; k <= n; ++k) {
    sequence += TrimRight(buffer.Lines[std::size_t(k - 1)]);
    sequence += CarriageReturn;
  }
  return sequence;
}

int32_t StoreText(const EditorBuffer& buffer, int32_t owner) {
  return StoreTextSequence(EncodeText(buffer), owner);
}

int32_t StoreTextSequence(std::string sequence, int32_t owner) {
  std::array<uint8_t, TextRecordSize> bytes{};
  int32_t next = TextChainEnd;
  // The last piece is written first, so every piece can name the one after it.
  for (;;) {
    std::size_t take = sequence.size() >= TextPieceWidth ? TextPieceWidth : sequence.size();
    TextRecord piece{Scramble(sequence.substr(sequence.size() - take)), next, owner};
    sequence.resize(sequence.size() - take);
    EncodeTextRecord(piece, bytes.data());
    next = AddRecord(Catalogue().TextFile, bytes.data());
    if (take < TextPieceWidth) return next;
  }
}

void EachTextLine(int32_t firstPiece, std::size_t maxLines,
                  const std::function<void(std::size_t, std::string_view)>& line) {
  ForEachTextLine(firstPiece, maxLines, line);
}

void LoadText(EditorBuffer& buffer, int32_t firstPiece) {
  ClearBuffer(buffer);
  ForEachTextLine(firstPiece, std::min<std::size_t>(buffer.Lines.size(), buffer.Capacity),
                  [&](std::size_t k, std::string_view line) {
                    // In place: the line keeps its room (line is at most LineLength).
                    std::string& to = buffer.Lines[k - 1];
                    to.assign(line);
                    to.resize(LineLength, ' ');
                  });
}

void DeleteText(int32_t firstPiece) {
  ChainScratch scratch;
  std::vector<ChainPiece>& pieces = scratch.pieces();
  const std::size_t count = ReadChain(firstPiece, pieces);
  for (std::size_t i = 0; i < count; ++i) FreeRecord(Catalogue().TextFile, pieces[i].number);
}

}  // namespace disklore

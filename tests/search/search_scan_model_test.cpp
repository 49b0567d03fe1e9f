// The scan of the catalogue files, and the lighter walk that the search tries first, against
// the walk of the package list they stand in for:
// random catalogues (duplicate names, names the walk never reaches, removed entries whose
// records and text pieces are reused, texts longer than the buffers, end-of-file marks in
// texts) and random criteria of every kind, at random limits; both must select the same
// entries in the same order and report the same counts. Every match in record order (for
// the shell tools) is held against the walk too.
#include <algorithm>
#include <random>

#include "search_fixture.h"
#include "store/entry_scan.h"

namespace disklore::testing {
namespace {

class SearchScanModel : public SearchScreens {};

const std::string Letters = "AaBbEeXx .-";
const std::vector<std::string> CategoryWords = {"dos", "games", "util", "", "x"};

std::string RandomText(std::mt19937& rng, int maxLength) {
  std::string s;
  int n = int(rng() % unsigned(maxLength + 1));
  for (int i = 0; i < n; ++i) s += Letters[rng() % Letters.size()];
  return s;
}

NewEntry RandomEntry(std::mt19937& rng, const std::vector<std::string>& names) {
  NewEntry e;
  if (!names.empty() && rng() % 5 == 0) {
    e.name = names[rng() % names.size()];
  } else {
    e.name = "E" + RandomText(rng, 10);
    unsigned lead = rng() % 20;
    if (lead == 0) e.name[0] = '\x90';  // sorts behind HighMarker
    if (lead == 1) e.name[0] = '\x05';  // in front of LowMarker
    if (lead == 2) e.name[0] = 'b';
  }
  e.file = RandomText(rng, 6) + "." + RandomText(rng, 3);
  e.label = "D" + RandomText(rng, 5);
  for (int i = 0; i < 3; ++i) e.categories.push_back(CategoryWords[rng() % CategoryWords.size()]);
  int lines = int(rng() % 7);
  for (int k = 0; k < lines; ++k) {
    std::string line = RandomText(rng, 70);
    if (rng() % 15 == 0 && !line.empty()) line[rng() % line.size()] = '\x1A';
    e.description.push_back(line);
  }
  lines = int(rng() % 4);
  for (int k = 0; k < lines; ++k) e.hardware.push_back(RandomText(rng, 20));
  return e;
}

// A criterion as the field holds it.
std::string Typed(std::string text) {
  text = PadTo(text, 16);
  for (char& c : text)
    if (c == ' ') c = MiddleDot;
  return text;
}

SearchRequest RandomRequest(std::mt19937& rng) {
  uint8_t item = uint8_t(1 + rng() % 9);
  auto category = [&] {
    std::string w = CategoryWords[rng() % CategoryWords.size()];
    if (rng() % 2) w = UpperCase(w);
    return Typed(w);
  };
  if (item >= SearchByCategory) return MakeSearchRequest(item, category(), category());
  std::string text = RandomText(rng, 3);
  if (rng() % 4 == 0) text = " " + text;
  return MakeSearchRequest(item, Typed(text));
}

EditorBuffer Scratch(uint8_t lines) {
  EditorBuffer b;
  b.Capacity = lines;
  b.Lines.assign(lines, std::string(LineLength, ' '));
  return b;
}

TEST_F(SearchScanModel, TheScanSelectsWhatTheWalkSelects) {
  constexpr uint8_t DescriptionLines = 4, HardwareLines = 2;  // fewer than the texts hold
  const std::vector<std::size_t> limits = {1, 2, 3, 5, 10, 1000};
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("catalogue " + std::to_string(seed));
    if (seed > 1) {
      TearDown();
      SetUp();
    }
    std::mt19937 rng(seed);
    std::vector<std::string> names;
    std::vector<int32_t> records;
    for (int i = 0; i < 90; ++i) {
      NewEntry e = RandomEntry(rng, names);
      names.push_back(e.name);
      records.push_back(Add(e));
    }
    // Freed records and text pieces, then new entries that take them again.
    std::shuffle(records.begin(), records.end(), rng);
    for (int i = 0; i < 15; ++i) RemoveEntry(records[std::size_t(i)]);
    for (int i = 0; i < 10; ++i) Add(RandomEntry(rng, names));
    for (int i = 0; i < 5; ++i) RemoveEntry(records[std::size_t(20 + i)]);

    EditorBuffer description = Scratch(DescriptionLines), hardware = Scratch(HardwareLines);
    int matchedSomething = 0;
    for (int round = 0; round < 60; ++round) {
      const SearchRequest request = RandomRequest(rng);
      const std::size_t limit = limits[rng() % limits.size()];
      SCOPED_TRACE("item " + std::to_string(request.Item) + " [" + request.First + "] [" +
                   request.Second + "] limit " + std::to_string(limit));
      PackageListSearch walk = WalkPackageList(request, limit, description, hardware, nullptr);
      for (SearchRoute route : {SearchRoute::Scan, SearchRoute::Walk, SearchRoute::Cheapest}) {
        SCOPED_TRACE("route " + std::to_string(int(route)));
        PackageListSearch scan =
            ScanPackageList(request, limit, DescriptionLines, HardwareLines, nullptr, route);
        EXPECT_EQ(scan.Records, walk.Records);
        EXPECT_EQ(scan.Searched, walk.Searched);
        EXPECT_EQ(scan.Selected, walk.Selected);
        EXPECT_FALSE(scan.Stopped);
      }
      if (limit == 1000) {
        // Every match in record order, for the readers that order the matches themselves:
        // the same entries, also from two parts of the file and for either of two criteria.
        std::vector<int32_t> expected = walk.Records;
        std::sort(expected.begin(), expected.end());
        const int32_t end = RecordCount(Catalogue().PackageFile);
        const int32_t middle = int32_t(1 + rng() % unsigned(end));
        auto matching = [&](const std::vector<SearchRequest>& anyOf, int32_t from, int32_t to) {
          return MatchingRecords(anyOf, from, to, DescriptionLines, HardwareLines);
        };
        EXPECT_EQ(matching({request}, 1, end), expected);
        std::vector<int32_t> parts = matching({request}, 1, middle);
        for (int32_t r : matching({request}, middle, end)) parts.push_back(r);
        EXPECT_EQ(parts, expected) << "split at " << middle;
        const SearchRequest other = RandomRequest(rng);
        std::vector<int32_t> either =
            WalkPackageList(other, 1000, description, hardware, nullptr).Records;
        either.insert(either.end(), expected.begin(), expected.end());
        std::sort(either.begin(), either.end());
        either.erase(std::unique(either.begin(), either.end()), either.end());
        EXPECT_EQ(matching({request, other}, 1, end), either);
      }
      matchedSomething += !walk.Records.empty();
    }
    // The criteria are not all misses.
    EXPECT_GT(matchedSomething, 10);
  }
}

}  // namespace
}  // namespace disklore::testing

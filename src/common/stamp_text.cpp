/*
 * Formats packed DOS stamps and the DOS clock as text. StampText makes the string and lets
 * StampChars fill it, so both give the same characters, while DateTimeText builds its text on its
 * own from DosNow. The clock's month and weekday are clamped before they index the name tables.
 */
#include "common/stamp_text.h"

#include <algorithm>

#include "common/fixed_text.h"
#include "platform/dos.h"

namespace disklore {

namespace {

// Each name ends in a blank so that the day can follow directly; the longest takes 10 characters
// and the terminator.
constexpr char MonthNames[12][11] = {"January ",   "February ", "March ",    "April ",
                                     "May ",       "June ",     "July ",     "August ",
                                     "September ", "October ",  "November ", "December "};
// The weekday names as the program has always shown them.
constexpr char DayNames[7][10] = {"Sunday",   "Monday", "Tuesday", "Wednseday",
                                  "Thursday", "Friday", "Saturday"};

}  // namespace

// Writes exactly 16 characters and no terminator, so out16 must have room for them.
void StampChars(int32_t stamp, char* out16) {
  if (stamp <= 0) {
    std::fill(out16, out16 + StampTextLength, ' ');
    return;
  }
  const DosDateTime dt = UnpackDosStampFields(static_cast<uint32_t>(stamp));
  const auto year = unsigned(dt.year), month = unsigned(dt.month), day = unsigned(dt.day);
  const auto minute = unsigned(dt.minute);
  auto hour = unsigned(dt.hour);
  const char suffix = hour > 12 ? 'p' : 'a';
  if (hour > 12) hour -= 12;
  // Every figure fits its two places (month 0..15, hour 0..19), so the text is always 16.
  char* p = out16;
  auto blankPadded = [&](unsigned v) {
    *p++ = v >= 10 ? char('0' + v / 10) : ' ';
    *p++ = char('0' + v % 10);
  };
  auto twoDigits = [&](unsigned v) {
    // Keeps the last two figures of a year: 1995 becomes 95 and 2003 becomes 03.
    v %= 100;
    *p++ = char('0' + v / 10);
    *p++ = char('0' + v % 10);
  };
  blankPadded(month);
  *p++ = '-';
  twoDigits(day);
  *p++ = '-';
  twoDigits(year);
  *p++ = ' ';
  *p++ = ' ';
  blankPadded(hour);
  *p++ = ':';
  twoDigits(minute);
  *p = suffix;
}

std::string StampText(int32_t stamp) {
  std::string s(StampTextLength, ' ');
  StampChars(stamp, s.data());
  return s;
}

std::string DateTimeText(bool longForm) {
  DosDateTime now = DosNow();
  int month = std::clamp(now.month, 1, 12);
  std::string text =
      std::string(MonthNames[month - 1]) + std::to_string(now.day) + "," + std::to_string(now.year);
  if (longForm) {
    int hour = now.hour > 12 ? now.hour - 12 : now.hour;
    std::string minute = std::to_string(now.minute);
    // Minute 7 becomes 07, while the hour stays unpadded.
    if (minute.size() < 2) minute = "0" + minute;
    text = std::string(DayNames[std::clamp(now.weekday, 0, 6)]) + std::string(8, ' ') + text +
           std::string(8, ' ') + std::to_string(hour) + ":" + minute;
  }
  return CutTo(text, 50);
}

}  // namespace disklore

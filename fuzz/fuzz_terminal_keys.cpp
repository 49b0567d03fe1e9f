// The terminal input decoder on arbitrary bytes: every byte is consumed or left for later,
// nothing is read outside the input, and the bytes fed in pieces never give more events than
// there are bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/terminal_backend.h"

using namespace disklore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TerminalCharset charsets[] = {TerminalCharset::Utf8, TerminalCharset::Ascii,
                                      TerminalCharset::Latin1, TerminalCharset::Utf8};
  const TerminalCharset charset = charsets[(data[0] & 1) | ((data[0] >> 6) & 2)];
  const bool flush = data[0] & 2;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  DecodedInput whole = DecodeTerminalInput(bytes, flush, charset);
  if (whole.consumed > bytes.size()) std::abort();
  if (flush && whole.consumed != bytes.size()) std::abort();  // nothing may wait after a flush
  uint8_t buttons = 0;
  for (const TerminalEvent& e : whole.events)
    if (e.kind == TerminalEventKind::Mouse) buttons = MouseButtonsAfter(buttons, e);
  if (buttons & ~0x07) std::abort();

  // The way the backend reads: what was not consumed waits for the next bytes.
  std::string pending;
  std::size_t events = 0;
  std::size_t step = 1 + data[0] % 7;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    pending.append(bytes.substr(at, step));
    DecodedInput d = DecodeTerminalInput(pending, false, charset);
    if (d.consumed > pending.size()) std::abort();
    pending.erase(0, d.consumed);
    events += d.events.size();
  }
  events += DecodeTerminalInput(pending, true, charset).events.size();
  if (events > bytes.size()) std::abort();
  return 0;
}

// The error log's entry: any time stamp and message give an entry of at most
// 259 characters inside its 260-character buffer, and a file line of one byte
// per character plus the line feed.
#include <cstdlib>

#include "fuzz_input.h"
#include "frame/log_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velfuzz::Input in(data, size);
  vel::log::LocalTime t;
  t.hour = in.Take<int32_t>();
  t.minute = in.Take<int32_t>();
  t.second = in.Take<int32_t>();
  t.month = in.Take<int32_t>();
  t.day = in.Take<int32_t>();
  t.year = in.Take<int32_t>();
  const std::u16string message = in.Text(600);

  velfuzz::GuardedText stamp(vel::kMaxPath);
  vel::log::FormatTimeStamp(t, stamp.data(), stamp.size());
  velfuzz::GuardedText entry(vel::kMaxPath);
  vel::log::ComposeEntry(stamp.data(), message.c_str(), entry.data(), entry.size());
  const size_t length = vel::text::Length(entry.data(), entry.size());
  if (length > vel::log::kMaxEntry) std::abort();
  if (!stamp.GuardIntact() || !entry.GuardIntact()) std::abort();
  char line[vel::log::kMaxLine + 8];
  std::memset(line, 0x5A, sizeof line);
  char (&bounded)[vel::log::kMaxLine] = *reinterpret_cast<char(*)[vel::log::kMaxLine]>(line);
  const size_t written = vel::log::ToFileLine(entry.data(), bounded);
  if (written != length + 1 || line[written - 1] != '\n' || line[written] != '\0') std::abort();
  for (size_t i = vel::log::kMaxLine; i < sizeof line; ++i) {
    if (line[i] != 0x5A) std::abort();
  }
  return 0;
}

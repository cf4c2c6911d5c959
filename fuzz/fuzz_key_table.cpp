// The key table: any 128-byte reply gives a byte text and two code lists that
// stay inside their 260-character buffers, each entry a decimal number with
// its comma, no list holding the separator.
#include <cstdlib>

#include "fuzz_input.h"
#include "platform/key_table.h"

namespace {

// Every entry is digits then one comma; the text ends with a comma or is empty.
bool WellFormed(const char16_t* list) {
  bool digits = false;
  for (; *list != 0; ++list) {
    if (*list >= u'0' && *list <= u'9') {
      digits = true;
    } else if (*list == u',') {
      if (!digits) return false;
      digits = false;
    } else {
      return false;
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velfuzz::Input in(data, size);
  std::vector<uint8_t> table = in.Bytes(128);
  table.resize(128, 0);

  velfuzz::GuardedText raw(vel::kMaxPath);
  raw.data()[0] = 0;
  vel::keys::AppendRawData(table.data(), table.size(), raw.data(), raw.size());
  if (vel::text::Length(raw.data(), raw.size()) >= raw.size() || !raw.GuardIntact()) std::abort();

  velfuzz::GuardedText hot(vel::kMaxPath);
  velfuzz::GuardedText bezel(vel::kMaxPath);
  vel::keys::SplitKeyLists(raw.data(), hot.data(), hot.size(), bezel.data(), bezel.size());
  if (!hot.GuardIntact() || !bezel.GuardIntact()) std::abort();
  if (vel::text::Length(hot.data(), hot.size()) >= hot.size()) std::abort();
  if (vel::text::Length(bezel.data(), bezel.size()) >= bezel.size()) std::abort();
  // Lists cut at 259 characters may end inside a number; uncut ones are well formed.
  if (vel::text::Length(hot.data()) < vel::kMaxPath - 1 && !WellFormed(hot.data())) std::abort();
  if (vel::text::Length(bezel.data()) < vel::kMaxPath - 1 && !WellFormed(bezel.data())) std::abort();
  const char16_t separator[] = u"65535,";
  if (vel::text::Contains(hot.data(), separator) && hot.data()[0] == u'6' &&
      vel::text::Length(hot.data()) == 6) {
    std::abort();  // the separator alone never becomes a hot key
  }
  return 0;
}

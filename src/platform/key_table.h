// The key table: the firmware's list of hot-key and bezel-button codes, and
// the two decimal text lists the library makes of it. Plain functions over
// data: no Windows header.
//
// The table is a run of 16-bit codes, low byte first: the hot keys, the
// separator 0xFFFF, the bezel buttons, ending at the first zero byte or after
// 128 bytes. The library first writes the table's bytes as a text of decimal
// byte values, each followed by a comma (szRawDataFromCommand8Table: 08 E0
// gives "8,224,"), within 259 characters; then it takes the numbers of that
// text two by two, code = first + second * 256, and writes each code with a
// comma to the hot-key list until the separator, to the bezel-button list
// after it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/status.h"
#include "common/text.h"

namespace vel::keys {

constexpr std::uint32_t kSeparator = 65535;

// Writes value in decimal and a comma into out (room for 12 characters);
// returns out.
template <typename Ch>
Ch* FormatEntry(Ch (&out)[12], std::uint32_t value) {
  Ch digits[10];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<Ch>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::size_t written = 0;
  while (n > 0) out[written++] = digits[--n];
  out[written++] = Ch(',');
  out[written] = Ch(0);
  return out;
}

// Appends the byte text of the table's count bytes to text (size characters,
// terminator included): each byte before the first zero byte, in decimal with
// a comma. What does not fit is cut at the limit, possibly inside a number,
// and gives kInsufficientBuffer; otherwise kOk.
template <typename Ch>
std::int32_t AppendRawData(const std::uint8_t* table, std::size_t count, Ch* text, std::size_t size) {
  std::int32_t status = kOk;
  for (std::size_t i = 0; i < count && table[i] != 0 && status == kOk; ++i) {
    Ch entry[12];
    status = text::Append(text, size, FormatEntry(entry, table[i]));
  }
  return status;
}

// Calls f with the number of each comma-terminated token of text, in order:
// the token's leading decimal digits (0 when it has none). Text after the
// last comma (a number cut at the text's limit) is not used.
template <typename Ch, typename F>
void ForEachNumber(const Ch* text, F&& f) {
  std::uint32_t value = 0;
  bool in_digits = true;
  for (; *text != Ch(0); ++text) {
    const Ch c = *text;
    if (c == Ch(',')) {
      f(value);
      value = 0;
      in_digits = true;
    } else if (in_digits && c >= Ch('0') && c <= Ch('9')) {
      value = value * 10 + static_cast<std::uint32_t>(c - Ch('0'));
    } else {
      in_digits = false;
    }
  }
}

// Fills the hot-key list and the bezel-button list (each of its size in
// characters, terminator included; both set to the empty text first) from
// the byte text. A code of 65535 switches from the hot keys to the bezel
// buttons; a second one changes nothing. An unpaired last number (a code
// whose high byte was zero, or a number cut at the byte text's limit) is
// dropped. A list that would grow past its size is cut, possibly inside a
// number, and gives kInsufficientBuffer; otherwise kOk.
template <typename Ch>
std::int32_t SplitKeyLists(const Ch* raw, Ch* hot_keys, std::size_t hot_size, Ch* bezel_keys,
                           std::size_t bezel_size) {
  if (hot_size == 0 || bezel_size == 0) return kInvalidArg;
  hot_keys[0] = Ch(0);
  bezel_keys[0] = Ch(0);
  std::int32_t status = kOk;
  bool fn_key = true;  // before the separator: hot keys
  bool have_low = false;
  std::uint32_t low = 0;
  ForEachNumber(raw, [&](std::uint32_t number) {
    if (!have_low) {
      low = number;
      have_low = true;
      return;
    }
    have_low = false;
    const std::uint32_t code = low + number * 256;
    if (code == kSeparator) {
      fn_key = false;
      return;
    }
    Ch entry[12];
    const std::int32_t appended = fn_key ? text::Append(hot_keys, hot_size, FormatEntry(entry, code))
                                         : text::Append(bezel_keys, bezel_size, FormatEntry(entry, code));
    if (appended != kOk) status = appended;
  });
  return status;
}

} // namespace vel::keys

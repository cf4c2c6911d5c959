// Small pieces of wording that every part of velctl shares: names of the
// library's ASCII tables as texts, status numbers in hex, a record's text
// field, the numbers of the command line. Plain code (no Windows header).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>

namespace velctl {

// An ASCII name of the library's tables ("RimOps.dll", "product key") as wide text.
std::wstring Widen(const char* ascii);

// A 32-bit value as eight hex digits: 0x8007007A.
std::wstring Hex(std::uint32_t value);

// A text field of a record up to its terminator, never past the field's end.
template <std::size_t N>
std::wstring TextOf(const wchar_t (&field)[N]) {
  return std::wstring(field, wcsnlen(field, N));
}

// A decimal or 0x-prefixed unsigned 32-bit number ("010" is ten); false for
// anything else, value then untouched.
bool ParseNumber(const std::wstring& text, std::uint32_t& value);

} // namespace velctl

// The rules of the small platform queries: right-to-left interface
// languages and the "Yes" of the product's settings. Plain functions over
// data: no Windows header.
#pragma once
#include <cstdint>

#include "common/text.h"

namespace vel::platform {

// The primary language of a Windows language identifier (its low 10 bits).
constexpr std::uint16_t PrimaryLanguage(std::uint16_t language) { return language & 0x3FF; }

constexpr std::uint16_t kLangArabic = 0x01;
constexpr std::uint16_t kLangHebrew = 0x0D;

// True when the language is written right to left: its primary language is
// Arabic or Hebrew, whatever its sublanguage (0x0401, 0x3801, 0x040D ...).
bool IsRightToLeft(std::uint16_t language);

// The product's settings that answer "Yes": "Wwan", a machine-wide text of
// the product key (a wireless WAN radio is fitted), and "ATIUnit", the
// user's (an ATI graphics unit).
inline constexpr wchar_t kWwanValue[] = L"Wwan";
inline constexpr wchar_t kAtiUnitValue[] = L"ATIUnit";

// True when text is "Yes": exactly, or, with ignore_case, with any of its
// three letters in either case (ASCII letters only).
template <typename Ch>
bool IsYes(const Ch* text, bool ignore_case) {
  return text::EqualsAscii(text, "Yes", ignore_case);
}

} // namespace vel::platform

// Small pieces of wording that velctl's commands and the doctor's judgements
// share, so that each is written once. Plain code (no Windows header), part
// of velctl_rules with the judgements.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>

#include "frame/log_format.h"
#include "store/action_keys.h"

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

// The bits of the logging switch, as the library's start-up reads them.
using vel::log::kAlwaysLogBit;
using vel::log::kLogOnFailBit;

// What a record read answers for an action in neither database: the failed
// open of its key (ERROR_FILE_NOT_FOUND, 2) with the top bit set, 0x80000002.
constexpr std::int32_t kMissingAction = vel::store::kActionMissing;

} // namespace velctl

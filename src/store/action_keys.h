// Where the action database keeps an action, and the small rules its readers
// and writers share: the database a selector names, the key path of an
// action, the text read limit and where a text read ends, the status of a
// failed open or delete. Plain functions over data: no Windows header.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/status.h"
#include "common/text.h"

namespace vel::store {

// dwLocalGlobal: 1 selects the Local database (HKEY_CURRENT_USER); any other
// value the Global one (HKEY_LOCAL_MACHINE). Callers pass 2 for Global.
constexpr std::uint32_t kLocal = 1;
constexpr std::uint32_t kGlobal = 2;
constexpr bool IsLocal(std::uint32_t dwLocalGlobal) { return dwLocalGlobal == kLocal; }

// Key paths relative to the database's root, as ASCII so that they serve
// texts of any character width.
inline constexpr char kProductKey[] = "Software\\Corvane\\Corvane Vel";
inline constexpr char kSchemesKey[] = "Software\\Corvane\\Corvane Vel\\Schemes";
// The scheme a null scheme name stands for, and the one the library uses.
inline constexpr char kDefaultScheme[] = "Default";

// The same as wide texts, for the Windows code; and the product key as the
// 64-bit system keeps it for 32-bit programs, which the machine-wide readers
// of a few settings try when the first read fails.
inline constexpr wchar_t kProductKeyW[] = L"Software\\Corvane\\Corvane Vel";
inline constexpr wchar_t kSchemesKeyW[] = L"Software\\Corvane\\Corvane Vel\\Schemes";
inline constexpr wchar_t kProductKeyWow6432W[] = L"Software\\Wow6432Node\\Corvane\\Corvane Vel";
inline constexpr wchar_t kDefaultSchemeW[] = L"Default";

// Texts are read with a limit of 260 bytes (130 characters), although their
// buffers hold 260 characters. A stored text longer than 130 characters, or
// of 130 characters with a stored terminator, does not fit and is not read.
constexpr std::uint32_t kTextReadLimitBytes = 260;
constexpr std::size_t kTextReadLimitChars = kTextReadLimitBytes / 2;

// Where the terminator goes after a text read that gave bytes_read bytes:
// directly after the characters read, never past the read limit.
constexpr std::size_t TerminatorIndex(std::uint32_t bytes_read) {
  return (bytes_read < kTextReadLimitBytes ? bytes_read : kTextReadLimitBytes) / 2;
}

// Texts are written as REG_SZ of at most 260 characters (a longer one cut),
// the terminator not counted in the size handed to the registry (which adds
// one when it follows the characters in memory, as it does after a whole
// text, and none after a cut one). The characters of text that a write
// hands over; a null text is the empty one.
constexpr std::size_t kTextWriteLimitChars = kMaxPath;
template <typename Ch>
std::size_t WrittenTextChars(const Ch* text) {
  return text == nullptr ? 0 : text::Length(text, kTextWriteLimitChars);
}

// The status of a failed open or delete of an action's key with its top bit
// set (2 becomes 0x80000002); success stays 0. Not the 0x8007xxxx form.
constexpr std::int32_t TopBitStatus(std::int32_t status) {
  return status == 0 ? 0 : static_cast<std::int32_t>(static_cast<std::uint32_t>(status) | 0x80000000u);
}

// The Local database lacks a parameter only when its read says so: the key
// or the value is absent (ERROR_FILE_NOT_FOUND). Then, and only then, the
// Global value is read and copied into the Local database. Any other
// failure (a text too long for the read limit, a number of the wrong size,
// access denied) is the user's own value that could not be read: it is
// returned as it is, and never replaced by the machine's.
constexpr bool LocalParameterMissing(std::int32_t status) { return status == kErrorFileNotFound; }

// The same for a whole action: the first-use copy from the Global database
// (and its removal when it could not be stored whole) happens only when the
// Local existence test found the action's key absent (0x80000002).
constexpr std::int32_t kActionMissing = TopBitStatus(kErrorFileNotFound);
constexpr bool LocalActionMissing(std::int32_t existence) { return existence == kActionMissing; }

// The result of a sequence of writes that are all attempted: success only
// when every one succeeded, otherwise the first failure.
constexpr std::int32_t FirstFailure(std::int32_t so_far, std::int32_t next) {
  return Failed(so_far) ? so_far : Failed(next) ? next : so_far;
}

// An action key's name: the ID written as a signed 32-bit decimal number
// (4294967295 is "-1"), into out, terminator included.
constexpr std::size_t kActionKeyNameChars = 12;
template <typename Ch>
std::size_t FormatActionKeyName(std::uint32_t action_id, Ch (&out)[kActionKeyNameChars]) {
  return text::FormatDecimal(out, static_cast<std::int32_t>(action_id));
}

namespace detail {
// A cut leaves out terminated after what fits, as every bounded text operation does.
template <typename Ch>
bool AppendAscii(Ch* out, std::size_t size, std::size_t& used, const char* text) {
  const std::int32_t status = text::CopyAscii(out + used, size - used, text);
  used += text::Length(out + used, size - used);
  return status == kOk;
}

template <typename Ch>
bool AppendText(Ch* out, std::size_t size, std::size_t& used, const Ch* text) {
  const std::int32_t status = text::Copy(out + used, size - used, text);
  used += text::Length(out + used, size - used);
  return status == kOk;
}

// prefix "\" [scheme "\"] the ID in signed decimal.
template <typename Ch>
std::int32_t ComposeKeyPath(const char* prefix, const Ch* scheme, std::uint32_t action_id, Ch* out,
                            std::size_t size) {
  if (out == nullptr || size == 0) return kInvalidArg;
  std::size_t used = 0;
  out[0] = Ch(0);
  bool fits = AppendAscii(out, size, used, prefix) && AppendAscii(out, size, used, "\\");
  if (fits && scheme != nullptr) fits = AppendText(out, size, used, scheme) && AppendAscii(out, size, used, "\\");
  if (fits) {
    Ch digits[kActionKeyNameChars];
    FormatActionKeyName(action_id, digits);
    fits = AppendText(out, size, used, static_cast<const Ch*>(digits));
  }
  return fits ? kOk : kInsufficientBuffer;
}
} // namespace detail

// The key of an action: "%s\%s\%ld" of the schemes key, the scheme (null
// stands for "Default") and the action ID written as a signed 32-bit number
// (4294967295 is the key "-1"), into out of size characters, terminator
// included (the library passes 260). kInsufficientBuffer when it does not
// fit (out then holds the part that fits, terminated); the caller then
// touches no registry.
template <typename Ch>
std::int32_t FormatActionKeyPath(const Ch* scheme, std::uint32_t action_id, Ch* out, std::size_t size) {
  if (scheme == nullptr) {
    Ch default_scheme[sizeof kDefaultScheme];
    text::CopyAscii(default_scheme, sizeof kDefaultScheme, kDefaultScheme);
    return detail::ComposeKeyPath(kSchemesKey, static_cast<const Ch*>(default_scheme), action_id, out, size);
  }
  return detail::ComposeKeyPath(kSchemesKey, scheme, action_id, out, size);
}

// Whether a key's name names an action as FormatActionKeyPath writes it (the
// inverse of its last part): the ID in signed 32-bit decimal, no leading
// zeros, no plus sign ("8420", "-1" for 4294967295, never "-0"). Only that
// exact text names the key the library reads; any other key under a scheme
// is never read. The ID into id when it does.
template <typename Ch>
bool ParseActionKey(const Ch* key, std::uint32_t& id) {
  if (key == nullptr) return false;
  const bool negative = key[0] == Ch('-');
  std::size_t at = negative ? 1 : 0;
  std::uint64_t magnitude = 0;
  for (; key[at] != Ch(0); ++at) {
    if (key[at] < Ch('0') || key[at] > Ch('9') || at - (negative ? 1 : 0) >= 10) return false;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(key[at] - Ch('0'));
  }
  if (at == (negative ? 1u : 0u) || magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
  const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  const std::uint32_t parsed = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
  Ch written[kActionKeyNameChars];
  FormatActionKeyName(parsed, written);
  if (!text::Equal(key, static_cast<const Ch*>(written))) return false;
  id = parsed;
  return true;
}

// Where the Ex form of the record reads "Flags": always in the scheme
// "Default", by these fixed paths. The Local database has one place; the
// Global one is tried under "SOFTWARE" first and then under the 64-bit
// system's "Software\Wow6432Node".
enum class FlagsPlace { kLocal, kGlobal, kGlobalWow6432Node };

struct FlagsPlaces {
  FlagsPlace places[2];
  std::size_t count;
};

constexpr FlagsPlaces FlagsPlacesFor(std::uint32_t dwLocalGlobal) {
  return IsLocal(dwLocalGlobal) ? FlagsPlaces{{FlagsPlace::kLocal, FlagsPlace::kLocal}, 1}
                                : FlagsPlaces{{FlagsPlace::kGlobal, FlagsPlace::kGlobalWow6432Node}, 2};
}

constexpr bool IsMachinePlace(FlagsPlace place) { return place != FlagsPlace::kLocal; }

// The key path of that place for the action, the ID written with %d.
template <typename Ch>
std::int32_t FormatFlagsKeyPath(FlagsPlace place, std::uint32_t action_id, Ch* out, std::size_t size) {
  const char* prefix = place == FlagsPlace::kLocal    ? "Software\\Corvane\\Corvane Vel\\Schemes\\Default"
                       : place == FlagsPlace::kGlobal ? "SOFTWARE\\Corvane\\Corvane Vel\\Schemes\\Default"
                                                      : "Software\\Wow6432Node\\Corvane\\Corvane Vel\\Schemes\\Default";
  return detail::ComposeKeyPath(prefix, static_cast<const Ch*>(nullptr), action_id, out, size);
}

} // namespace vel::store

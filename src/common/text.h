// Bounded text operations: the one place where texts are copied, appended
// and searched within fixed-size buffers.
//
// The buffer size is given in characters, terminator included. A result that
// does not fit is cut so that the buffer holds as many characters as fit and
// the terminator, and the operation reports kInsufficientBuffer; callers that
// do not care about the cut ignore the status. A zero-size buffer or a
// destination that holds no terminator within its size reports kInvalidArg
// and is left as it was. The operations are templates over the character
// type, so they serve UTF-16 texts on Windows (wchar_t) and natively
// (char16_t) alike.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/status.h"

namespace vel::text {

// Number of characters before the terminator, looking at most at max characters.
template <typename Ch>
std::size_t Length(const Ch* s, std::size_t max) {
  std::size_t n = 0;
  while (n < max && s[n] != Ch(0)) ++n;
  return n;
}

template <typename Ch>
std::size_t Length(const Ch* s) {
  std::size_t n = 0;
  while (s[n] != Ch(0)) ++n;
  return n;
}

// Copies at most size - 1 characters of src and the terminator into dst.
template <typename Ch>
std::int32_t Copy(Ch* dst, std::size_t size, const Ch* src) {
  if (dst == nullptr || size == 0) return kInvalidArg;
  if (src == nullptr) {
    dst[0] = Ch(0);
    return kOk;
  }
  std::size_t n = 0;
  while (n + 1 < size && src[n] != Ch(0)) {
    dst[n] = src[n];
    ++n;
  }
  dst[n] = Ch(0);
  return src[n] == Ch(0) ? kOk : kInsufficientBuffer;
}

// Copies an ASCII text (a name or key path the library spells out in its
// code) into dst as characters of Ch, as Copy does.
template <typename Ch>
std::int32_t CopyAscii(Ch* dst, std::size_t size, const char* src) {
  if (dst == nullptr || size == 0) return kInvalidArg;
  std::size_t n = 0;
  while (n + 1 < size && src[n] != '\0') {
    dst[n] = static_cast<Ch>(src[n]);
    ++n;
  }
  dst[n] = Ch(0);
  return src[n] == '\0' ? kOk : kInsufficientBuffer;
}

// Appends src to the text in dst, keeping the whole within size characters.
template <typename Ch>
std::int32_t Append(Ch* dst, std::size_t size, const Ch* src) {
  if (dst == nullptr || size == 0) return kInvalidArg;
  const std::size_t used = Length(dst, size);
  if (used == size) return kInvalidArg;  // no terminator inside the buffer
  return Copy(dst + used, size - used, src);
}

// Compares two texts character by character.
template <typename Ch>
bool Equal(const Ch* a, const Ch* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (*a == Ch(0)) return true;
  }
}

namespace detail {
template <typename Ch>
constexpr Ch FoldAscii(Ch c) {
  return c >= Ch('a') && c <= Ch('z') ? static_cast<Ch>(c - Ch('a') + Ch('A')) : c;
}
} // namespace detail

// True when the first length characters of text, and nothing after them,
// are the ASCII word; with ignore_case, ASCII letters match in either case.
// No character of text after the first mismatch is looked at.
template <typename Ch>
bool EqualsAscii(const Ch* text, std::size_t length, const char* word, bool ignore_case) {
  std::size_t i = 0;
  for (; i < length && word[i] != '\0'; ++i) {
    const Ch c = ignore_case ? detail::FoldAscii(text[i]) : text[i];
    const Ch want = static_cast<Ch>(word[i]);
    if (c != (ignore_case ? detail::FoldAscii(want) : want)) return false;
  }
  return i == length && word[i] == '\0';
}

// True when the terminated text is the ASCII word (as above); no character
// after text's terminator is looked at.
template <typename Ch>
bool EqualsAscii(const Ch* text, const char* word, bool ignore_case) {
  std::size_t i = 0;
  for (; word[i] != '\0'; ++i) {
    const Ch c = ignore_case ? detail::FoldAscii(text[i]) : text[i];
    const Ch want = static_cast<Ch>(word[i]);
    if (c != (ignore_case ? detail::FoldAscii(want) : want)) return false;
  }
  return text[i] == Ch(0);
}

// True when needle occurs in haystack (case-sensitive). An empty needle occurs everywhere.
template <typename Ch>
bool Contains(const Ch* haystack, const Ch* needle) {
  if (needle[0] == Ch(0)) return true;
  for (; *haystack != Ch(0); ++haystack) {
    std::size_t i = 0;
    while (needle[i] != Ch(0) && haystack[i] == needle[i]) ++i;
    if (needle[i] == Ch(0)) return true;
  }
  return false;
}

// Writes value in decimal, at least width digits (leading zeros, width at
// most 10), and a terminator into out, which must have room for 12
// characters; returns the number of characters written before the terminator.
template <typename Ch>
std::size_t FormatDecimal(Ch* out, std::int32_t value, int width = 1) {
  Ch digits[12];
  std::size_t n = 0;
  const bool negative = value < 0;
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    digits[n++] = static_cast<Ch>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 && n < sizeof digits / sizeof digits[0]);
  while (static_cast<int>(n) < width && n < sizeof digits / sizeof digits[0]) digits[n++] = Ch('0');
  std::size_t written = 0;
  if (negative) out[written++] = Ch('-');
  while (n > 0) out[written++] = digits[--n];
  out[written] = Ch(0);
  return written;
}

} // namespace vel::text
